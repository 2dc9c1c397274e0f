#include "terminal_signals.hpp"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, siginfo_t
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace guess::terminal::signals {
namespace {

// What the signal handlers use: set before the first of them is installed.
struct Shared {
  int input = -1;
  int output = -1;
  termios found{};    // the terminal's modes as the game found them (or as `fg` finds them)
  termios editing{};  // the same without the echo and the line editing
  EditingKeys keys;   // the editing keys that `found` names
  // Since a stop, the terminal may have other modes than the editing ones
  // (those found, put back, or a shell's), until the game takes them again.
  volatile std::sig_atomic_t modes_given_up = 0;
  volatile std::sig_atomic_t stopping = 0;   // Ctrl-Z has raised the stop, not yet over
  volatile std::sig_atomic_t continued = 0;  // and the game was stopped and continued
  volatile std::sig_atomic_t keys_due = 0;   // `keys` changed while stopped: for the editor
  enum Redraw : std::sig_atomic_t { none, after_a_stop, below_the_key };
  volatile std::sig_atomic_t redraw_due = none;  // how the line must be shown again
  volatile std::sig_atomic_t resized = 0;        // the window took a new size
};
Shared shared;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): signal handlers

// Every signal whose default action ends the game and that a handler can
// take: the terminal's modes are put back, then the signal ends the game as it
// would have (a core dump too, where it makes one).
constexpr std::array ending_signals{
    SIGINT,    SIGQUIT, SIGTERM, SIGHUP,  SIGALRM, SIGUSR1,
    SIGUSR2,   SIGPIPE, SIGPROF, SIGXCPU, SIGXFSZ, SIGVTALRM,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Those that a fault raises: where a handler is there already (a
// sanitizer's, which reports the fault), it stays.
constexpr std::array fault_signals{SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

void set_modes(const termios& modes) { ::tcsetattr(shared.input, TCSANOW, &modes); }

// Takes `found` as the terminal's own modes: the editing modes and keys follow
// from them.
void take_as_found(const termios& found) {
  shared.found = found;
  shared.editing = found;
  shared.editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  shared.editing.c_cc[VMIN] = 1;
  shared.editing.c_cc[VTIME] = 0;
  const auto key = [&found](std::size_t index) {
    const cc_t code =
        found.c_cc[index];  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
    return code == _POSIX_VDISABLE ? EditingKeys::none : code;
  };
  shared.keys.erase = key(VERASE);
  shared.keys.kill = key(VKILL);
#ifdef VWERASE
  shared.keys.word_erase = key(VWERASE);
#endif
  shared.keys.end_of_file = key(VEOF);
}

// The editing modes again after a stop, whatever became of it, if the game
// has the terminal (else at the `fg` that gives it back). The modes are read
// again first: a `stty` typed while the game was stopped is kept, and put back
// at the end. Those that a shell left without its line editing (the game's
// own, that a shell kept for the stopped job) leave the modes found as they
// were.
void take_modes_back() {
  if (shared.modes_given_up == 0 || !has_the_terminal(shared.input)) {
    return;
  }
  termios now{};
  if (::tcgetattr(shared.input, &now) == 0 && (now.c_lflag & ICANON) != 0) {
    take_as_found(now);
    shared.keys_due = 1;
  }
  set_modes(shared.editing);
  shared.modes_given_up = 0;
}

// Back in the foreground after a stop: the editing modes again, and the line
// shown again on its row, which what the shell wrote meanwhile has left fresh.
void back_after_a_stop() {
  if (shared.modes_given_up != 0 && has_the_terminal(shared.input)) {
    shared.redraw_due = Shared::after_a_stop;
    take_modes_back();
  }
}

// What of the signal's action before stays: only its being ignored (nohup's
// SIGHUP stays ignored), or any handler of its own.
enum class Keep : std::uint8_t { ignored, any_handler };

// Has one handler take signals, unless what whoever started the game set for
// one stays. Its action is made once for all the signals it takes, and one
// place receives the action each had before: the start sets some sixty, and
// clearing two of these structures for each cost nearly as much as the C
// library's own work.
class Handler {
 public:
  Handler(void (*handler)(int, siginfo_t*, void*), int flags) {
    action_.sa_sigaction = handler;
    action_.sa_flags = SA_SIGINFO | flags;  // no SA_RESTART: a wait for a key sees the signal
  }

  void take(int signal, Keep keep = Keep::ignored) {
    if (::sigaction(signal, &action_, &before_) != 0) {
      return;  // no such signal here: nothing was set
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    const auto before = before_.sa_handler;
    if (before == SIG_IGN || (keep == Keep::any_handler && before != SIG_DFL)) {
      ::sigaction(signal, &before_, nullptr);
    }
  }

 private:
  struct sigaction action_ {};  // an empty mask
  struct sigaction before_ {};
};

void handle_by_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  ::sigaction(signal, &action, nullptr);
}

// A signal key shows as ^C, ^\ or ^Z where the kernel echoes keys; with its
// echo off while a line is typed, the game shows it instead. Only for a key
// typed on the terminal, not for a signal that a program sent. Whether it
// showed the key.
bool echo_signal_key(int signal, const siginfo_t* info) {
#ifdef SI_KERNEL
  const bool typed = info != nullptr && info->si_code == SI_KERNEL;
#else
  const bool typed = false;
  static_cast<void>(info);
#endif
  const tcflag_t shows = ECHO | ECHOCTL;
  if (!typed || (shared.found.c_lflag & shows) != shows) {
    return false;
  }
  const int index = signal == SIGINT ? VINTR : signal == SIGQUIT ? VQUIT : VSUSP;
  const auto key = static_cast<unsigned char>(shared.found.c_cc[index]);  // NOLINT
  if (key < ' ' || key == 0x7F) {
    const std::array<char, 2> shown{'^', static_cast<char>(key ^ 0x40U)};
    return ::write(shared.output, shown.data(), shown.size()) > 0;
  }
  return false;
}

// What a handler does first: the key shown, and the terminal's modes put back,
// while the game has the terminal. Whether it showed the key.
bool on_the_way_out(int signal, const siginfo_t* info) {
  if (!has_the_terminal(shared.input)) {
    return false;
  }
  const bool shown = echo_signal_key(signal, info);
  put_back_modes();
  return shown;
}

// Ctrl-C, Ctrl-\, SIGTERM, SIGHUP and every other signal that ends the game:
// the terminal as it was found, then the signal's own action, so that the
// shell sees the status it always did.
void on_ending_signal(int signal, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  static_cast<void>(on_the_way_out(signal, info));
  static_cast<void>(
      ::raise(signal));  // SA_RESETHAND made the action the default: taken when this returns
  errno = saved_errno;
}

// Ctrl-Z: the terminal as it was found while the game is stopped. Where no
// shell with job control started the game (`xterm -e guess`, `ssh -t`,
// `script`), its process group is orphaned and the kernel discards the stop:
// the game then goes on editing the line at once, and shows it again below the
// ^Z it showed.
void on_stop(int signal, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  const bool shown = on_the_way_out(signal, info);
  shared.modes_given_up = 1;
  shared.continued = 0;
  shared.stopping = 1;
  handle_by_default(SIGTSTP);
  static_cast<void>(::raise(SIGTSTP));  // the game stops here (SA_NODEFER), until `fg`
  Handler(on_stop, SA_NODEFER).take(SIGTSTP);
  shared.stopping = 0;
  if (shared.continued == 0) {
    take_modes_back();
    if (shown) {
      shared.redraw_due = Shared::below_the_key;
    }
  }
  errno = saved_errno;
}

// Continued (`fg`, or SIGCONT from whoever stopped the game), back in the
// foreground if it has the terminal. In the background (`bg`, or `kill %1`,
// which sends SIGTERM and SIGCONT) the terminal stays the shell's, until the
// `fg` that gives it back.
void on_continue(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
  const int saved_errno = errno;
  if (shared.stopping != 0) {
    shared.continued = 1;
  }
  back_after_a_stop();
  errno = saved_errno;
}

// The window took a new size: the line is shown again for it.
void on_resize(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) { shared.resized = 1; }

}  // namespace

// A handler may run after a wrapper that the same key stopped or ended, or
// while a shell has the game stopped or in the background: the shell then has
// the terminal with its own modes, which the game must leave alone (setting
// them from the background would also stop it with SIGTTOU).
bool has_the_terminal(int input) {
  const pid_t foreground = ::tcgetpgrp(input);
  return foreground == ::getpgrp() || (foreground == -1 && errno == ENOTTY);
}

std::optional<EditingKeys> start(int input, int output) {
  const tcflag_t cooked = ICANON | ECHO;
  termios found{};
  if (::tcgetattr(input, &found) != 0 || (found.c_lflag & cooked) != cooked) {
    return std::nullopt;
  }
  shared.input = input;
  shared.output = output;
  take_as_found(found);
  Handler ending(on_ending_signal, static_cast<int>(SA_RESETHAND));
  for (const int signal : ending_signals) {
    ending.take(signal);
  }
  const int last_real_time = SIGRTMAX;  // a call to the C library: made once, not at each turn
  for (int signal = SIGRTMIN; signal <= last_real_time; ++signal) {
    ending.take(signal);
  }
  for (const int signal : fault_signals) {
    ending.take(signal, Keep::any_handler);
  }
  Handler(on_stop, SA_NODEFER).take(SIGTSTP);
  Handler(on_continue, 0).take(SIGCONT);
  Handler(on_resize, 0).take(SIGWINCH);
  set_modes(shared.editing);
  return shared.keys;
}

Changes take_changes() {
  Changes changes;
  back_after_a_stop();
  if (shared.keys_due != 0) {
    shared.keys_due = 0;
    changes.keys = shared.keys;
  }
  if (shared.redraw_due != Shared::none) {
    changes.show_again = shared.redraw_due == Shared::after_a_stop
                             ? LineEditor::Again::on_the_cursors_row
                             : LineEditor::Again::below;
    shared.redraw_due = Shared::none;
  }
  changes.resized = shared.resized != 0;
  shared.resized = 0;
  return changes;
}

bool modes_given_up() { return shared.modes_given_up != 0; }

bool leaving() {
  handle_by_default(SIGCONT);
  // Unless stopped since, the game has had the terminal since it set the
  // editing modes (or took them back).
  return shared.modes_given_up == 0 || has_the_terminal(shared.input);
}

// The modes the game found, put back where it has the terminal, even if a
// shell takes it meanwhile: SIGTTOU, which would then stop the game in a
// handler, is ignored around the change. Only sigaction, which the game has
// called already, so that the end of a game loads nothing more.
void put_back_modes() {
  struct sigaction ignore {};   // an empty mask, as sigemptyset makes it
  ignore.sa_handler = SIG_IGN;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  struct sigaction before {};
  ::sigaction(SIGTTOU, &ignore, &before);
  set_modes(shared.found);
  ::sigaction(SIGTTOU, &before, nullptr);
}

}  // namespace guess::terminal::signals
