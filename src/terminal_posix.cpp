#include "terminal_posix.hpp"

#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, siginfo_t
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "line_editor.hpp"
#include "posix_io.hpp"

namespace guess::terminal {
namespace {

// What the signal handlers use: set before the first of them is installed.
struct Shared {
  int input = -1;
  int output = -1;
  termios found{};                            // the terminal's modes as the game found them
  termios editing{};                          // the same without the echo and the line editing
  volatile std::sig_atomic_t stopped = 0;     // Ctrl-Z has stopped the game
  volatile std::sig_atomic_t redraw_due = 0;  // back from Ctrl-Z: show the line again
};
Shared shared;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): signal handlers

// The game's own state on the terminal, used by its one thread.
struct Session {
  Charset charset = Charset::utf8;
  enum class Mode { unknown, editing, plain } mode = Mode::unknown;
  std::optional<LineEditor> editor;
  bool line_ready = false;  // the editor holds a whole line, handed over from `handed` on
  std::size_t handed = 0;
  bool line_open = false;  // the screen's line ends in keys that no Enter ended
  // What the screen's line holds besides the line being typed: the text the
  // game left unfinished there (the range prompt), and keys handed over.
  std::string screen_line;
  std::string echo;               // what the screen must show for the keys taken
  std::size_t shown_already = 0;  // keys the kernel showed before the game's modes
};
Session session;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): one terminal

constexpr std::array ending_signals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::size_t screen_line_bound = 2 * LineEditor::max_line;

void set_modes(const termios& modes) { ::tcsetattr(shared.input, TCSANOW, &modes); }

// The modes the game found, put back even from the background, where SIGTTOU
// would stop the game in a handler: a program that started it (sh -c, a
// wrapper) may have stopped on Ctrl-Z first, so that the shell has the
// terminal, and `fg` would find the game stopped again. Only sigaction, which
// the game has called already, so that the end of a game loads nothing more.
void put_back_modes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ::sigaction(SIGTTOU, &ignore, &before);
  set_modes(shared.found);
  ::sigaction(SIGTTOU, &before, nullptr);
}

// Has `handler` take `signal`, unless whoever started the game had it ignored
// (nohup's SIGHUP stays ignored).
void handle(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | flags;  // no SA_RESTART: a wait for a key sees the signal
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ::sigaction(signal, &action, &before);
  if (before.sa_handler == SIG_IGN) {  // NOLINT(cppcoreguidelines-pro-type-union-access)
    ::sigaction(signal, &before, nullptr);
  }
}

void handle_by_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Whether the game still has the terminal. A signal's handler may run after a
// wrapper that the same key stopped or ended, and the shell has the terminal
// back with its own modes, which the game must then leave alone.
bool in_the_foreground() { return ::tcgetpgrp(shared.input) == ::getpgrp(); }

// A signal key shows as ^C, ^\ or ^Z where the kernel echoes keys; with its
// echo off while a line is typed, the game shows it instead. Only for a key
// typed on the terminal, not for a signal that a program sent.
void echo_signal_key(int signal, const siginfo_t* info) {
#ifdef SI_KERNEL
  const bool typed = info != nullptr && info->si_code == SI_KERNEL;
#else
  const bool typed = false;
  static_cast<void>(info);
#endif
  const tcflag_t shows = ECHO | ECHOCTL;
  if (!typed || (shared.found.c_lflag & shows) != shows) {
    return;
  }
  const int index = signal == SIGINT ? VINTR : signal == SIGQUIT ? VQUIT : VSUSP;
  const auto key = static_cast<unsigned char>(shared.found.c_cc[index]);  // NOLINT
  if (key < ' ' || key == 0x7F) {
    const std::array<char, 2> shown{'^', static_cast<char>(key ^ 0x40U)};
    [[maybe_unused]] const ssize_t written = ::write(shared.output, shown.data(), shown.size());
  }
}

// What a handler does first: the key shown, and the terminal's modes put back,
// while the game has the terminal.
void on_the_way_out(int signal, const siginfo_t* info) {
  if (in_the_foreground()) {
    echo_signal_key(signal, info);
    put_back_modes();
  }
}

// Ctrl-C, Ctrl-\, SIGTERM, SIGHUP: the terminal as it was found, then the
// signal's own action, so that the shell sees the status it always did.
void on_ending_signal(int signal, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  on_the_way_out(signal, info);
  static_cast<void>(
      ::raise(signal));  // SA_RESETHAND made the action the default: taken when this returns
  errno = saved_errno;
}

// Ctrl-Z: the terminal as it was found while the game is stopped.
void on_stop(int signal, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  on_the_way_out(signal, info);
  shared.stopped = 1;
  handle_by_default(SIGTSTP);
  static_cast<void>(::raise(SIGTSTP));  // the game stops here (SA_NODEFER), until `fg`
  handle(SIGTSTP, on_stop, SA_NODEFER);
  errno = saved_errno;
}

// Continued (`fg`): the game's modes again, and the line shown again after
// what the shell wrote meanwhile.
void on_continue(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
  set_modes(shared.editing);
  if (shared.stopped != 0) {
    shared.stopped = 0;
    shared.redraw_due = 1;
  }
}

// How the game leaves: a line the end-of-file key left open ended, and the
// terminal's modes as it found them, which no `fg` changes after this. (The
// other handlers put back those same modes.)
void put_back() {
  handle_by_default(SIGCONT);
  if (session.line_open) {
    posix::write_all(shared.output, "\n", 1);
  }
  put_back_modes();
}

int key_code(cc_t key) { return key == _POSIX_VDISABLE ? EditingKeys::none : key; }

// Puts the terminal in the editing modes; false (and nothing changed) if it
// has no modes to change, or is out of its cooked, echoing state.
bool start_editing() {
  const tcflag_t cooked = ICANON | ECHO;
  if (::tcgetattr(shared.input, &shared.found) != 0 || (shared.found.c_lflag & cooked) != cooked) {
    return false;
  }
  const termios& found = shared.found;
  shared.editing = found;
  shared.editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  shared.editing.c_cc[VMIN] = 1;   // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
  shared.editing.c_cc[VTIME] = 0;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
  EditingKeys keys;
  keys.erase =
      key_code(found.c_cc[VERASE]);  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
  keys.kill =
      key_code(found.c_cc[VKILL]);  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
#ifdef VWERASE
  keys.word_erase =
      key_code(found.c_cc[VWERASE]);  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
#endif
  keys.end_of_file =
      key_code(found.c_cc[VEOF]);  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
  session.editor.emplace(session.charset, keys);

  for (const int signal : ending_signals) {
    handle(signal, on_ending_signal, static_cast<int>(SA_RESETHAND));
  }
  handle(SIGTSTP, on_stop, SA_NODEFER);
  handle(SIGCONT, on_continue, 0);
  static_cast<void>(std::atexit(put_back));
  set_modes(shared.editing);
  // Keys typed before the game first waited were shown by the kernel, which
  // had also applied their erases: they are taken without being shown again.
  int typed_ahead = 0;
  if (::ioctl(shared.input, FIONREAD, &typed_ahead) == 0 && typed_ahead > 0) {  // NOLINT
    session.shown_already = static_cast<std::size_t>(typed_ahead);
  }
  return true;
}

void show_echo() {
  if (!session.echo.empty()) {
    posix::write_all(shared.output, session.echo.data(), session.echo.size());
    session.echo.clear();
  }
}

// Waits until a key can be read; false if the terminal cannot be waited on.
// Back from Ctrl-Z, the wait ends early (no SA_RESTART), and the line is shown
// again before the game waits on.
bool wait_for_key() {
  pollfd key{shared.input, POLLIN, 0};
  for (;;) {
    if (shared.redraw_due != 0) {
      shared.redraw_due = 0;
      session.editor->show_again(session.echo);
      show_echo();
    }
    if (::poll(&key, 1, -1) >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// Takes keys until the editor has a line. One key is read at a time, so that
// keys typed past the game's last line stay on the terminal for whatever
// reads it next, as they would where the kernel edits lines.
BlockRead edit_line() {
  LineEditor& editor = *session.editor;
  winsize screen{};
  editor.show_on(::ioctl(shared.output, TIOCGWINSZ, &screen) == 0 ? screen.ws_col : 0,  // NOLINT
                 session.screen_line);
  std::string shown_already;  // the echo of keys that the kernel has shown
  for (;;) {
    show_echo();
    if (!wait_for_key()) {
      return {0, posix::describe(errno)};
    }
    char key = 0;
    const posix::Transfer got = posix::read_some(shared.input, &key, 1);
    if (got.error != 0) {
      return {0, posix::describe(got.error)};
    }
    if (got.bytes == 0) {
      return {};  // the terminal is gone
    }
    shown_already.clear();
    std::string& echo = session.shown_already > 0 ? shown_already : session.echo;
    session.shown_already -= session.shown_already > 0 ? 1 : 0;
    switch (editor.take(key, echo)) {
      case LineEditor::Key::typing:
        break;
      case LineEditor::Key::end_of_input:
        show_echo();
        return {};
      case LineEditor::Key::line:
        show_echo();
        session.line_ready = true;
        session.handed = 0;
        session.line_open = editor.line().back() != '\n';
        if (session.line_open) {
          if (session.screen_line.size() + editor.line().size() > screen_line_bound) {
            session.screen_line.clear();  // too long to show again: only the line being typed
          }
          session.screen_line += editor.line();
        } else {
          session.screen_line.clear();
        }
        return {editor.line().size(), {}};
    }
  }
}

}  // namespace

bool edit_lines(int input, int output, Charset charset) {
  struct stat typed_on {};
  struct stat shown_on {};
  if (::fstat(input, &typed_on) != 0 || ::fstat(output, &shown_on) != 0 ||
      !S_ISCHR(typed_on.st_mode) || typed_on.st_rdev != shown_on.st_rdev ||
      !S_ISCHR(shown_on.st_mode) || ::isatty(output) == 0) {
    return false;
  }
  shared.input = input;
  shared.output = output;
  session.charset = charset;
  return true;
}

bool edits_output(int output) { return output == shared.output; }

bool editing() {
  if (session.mode == Session::Mode::unknown) {
    session.mode = start_editing() ? Session::Mode::editing : Session::Mode::plain;
  }
  return session.mode == Session::Mode::editing;
}

BlockRead read_line(char* data, std::size_t size) {
  if (!session.line_ready) {
    BlockRead got = edit_line();
    if (got.size == 0) {
      return got;
    }
  }
  const std::string_view rest = session.editor->line().substr(session.handed);
  const std::size_t handing = std::min(size, rest.size());
  rest.copy(data, handing);
  session.handed += handing;
  if (session.handed == session.editor->line().size()) {
    session.editor->clear();
    session.line_ready = false;
  }
  return {handing, {}};
}

void before_output() {
  if (session.line_open) {
    session.line_open = false;
    session.screen_line.clear();
    posix::write_all(shared.output, "\n", 1);
  }
}

void after_output(std::string_view written) {
  const std::size_t line_break = written.rfind('\n');
  if (line_break != std::string_view::npos) {
    session.screen_line.assign(written.substr(line_break + 1));
  } else if (session.screen_line.size() + written.size() <= screen_line_bound) {
    session.screen_line += written;
  }
}

}  // namespace guess::terminal
