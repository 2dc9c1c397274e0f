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
#include <cstdint>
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

// The terminal's answers among the keys typed, byte by byte: where its
// cursor stands (ESC [ row ; column R) and the device attributes (ESC [ ? … c)
// that the game asks for right after, as a fence: an answer about the cursor
// is the terminal's only where the fence follows it, so that one typed or
// pasted before it (xterm's Shift-F3 sends ESC [ 1 ; 2 R) is taken for keys.
class AnswerReader {
 public:
  enum class Got : std::uint8_t { more, keys, position, fence };

  // Takes one byte; `keys` gets those that turn out to be keys.
  Got take(char byte, std::string& keys) {
    if (pending_.empty() && byte != escape) {
      keys += byte;
      return Got::keys;
    }
    pending_ += byte;
    const auto last = static_cast<unsigned char>(byte);
    if (pending_.size() == 1) {
      return Got::more;
    }
    if (pending_.size() == 2 ? byte != '[' : !(last >= 0x20 && last <= 0x7E)) {
      return flush(byte, keys);  // no control sequence: keys, and the byte anew
    }
    if (pending_.size() == 2 || last < 0x40) {  // parameters and intermediates
      return pending_.size() > longest ? flush_all(keys) : Got::more;
    }
    const std::string_view parameters = std::string_view(pending_).substr(2, pending_.size() - 3);
    Got got = Got::keys;
    if (byte == 'R' && read_position(parameters)) {
      got = Got::position;
    } else if (byte == 'c' && parameters.starts_with('?')) {
      got = Got::fence;
    } else {
      keys += pending_;
    }
    pending_.clear();
    return got;
  }

  // The last position taken, from 0.
  [[nodiscard]] LineEditor::ScreenPosition position() const { return position_; }

 private:
  static constexpr char escape = '';
  // Past it, no answer of the terminal's: xterm's device attributes alone
  // take 35 bytes (ESC [ ? 64 ; 1 ; 2 ; 6 ; 9 ; 15 ; … c), and grow with its features.
  static constexpr std::size_t longest = 256;

  Got flush(char byte, std::string& keys) {
    pending_.pop_back();
    keys += pending_;
    pending_.clear();
    const Got again = take(byte, keys);
    return again == Got::more ? Got::keys : again;
  }
  Got flush_all(std::string& keys) {
    keys += pending_;
    pending_.clear();
    return Got::keys;
  }
  bool read_position(std::string_view parameters) {
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t* number = &row;  // the one being read
    std::size_t digits = 0;
    for (const char c : parameters) {
      if (c == ';' && number == &row && digits > 0) {
        number = &column;
        digits = 0;
      } else if (c >= '0' && c <= '9' && digits < 6) {
        *number = *number * 10 + static_cast<std::size_t>(c - '0');
        ++digits;
      } else {
        return false;
      }
    }
    if (number != &column || digits == 0) {
      return false;
    }
    position_ = {row - std::min<std::size_t>(row, 1), column - std::min<std::size_t>(column, 1)};
    return true;
  }

  std::string pending_;  // a control sequence under way
  LineEditor::ScreenPosition position_;
};

// The game's own state on the terminal, used by its one thread.
struct Session {
  Charset charset = Charset::utf8;
  enum class Mode { unknown, editing, plain } mode = Mode::unknown;
  std::optional<LineEditor> editor;
  bool shown = false;      // the editor knows the screen's size
  bool line_open = false;  // the screen's line ends in keys that no Enter ended
  std::string echo;        // what the screen must show for the keys taken
  // Keys read while the game waited for the terminal to say where its cursor
  // stands, to be taken in their order; whether the terminal says so.
  std::string typed_ahead;
  // What the game wrote on the row before the editor was made (the range
  // prompt), kept without the heap.
  std::array<char, 256> written_before{};
  std::size_t written_before_size = 0;
  enum class Answers { unknown, yes, no } answers = Answers::unknown;
  AnswerReader answer_reader;
  std::size_t fences_owed = 0;  // questions whose fence has not come yet
  // A terminal that knows no escape sequence (TERM=dumb, as in Emacs' shell):
  // the line is erased with backspaces alone, and nothing is asked of it.
  bool dumb = false;
  LineEditor::OnNewWidth new_width_kind = LineEditor::OnNewWidth::keeps_rows;
  std::size_t shown_already = 0;  // keys the kernel showed before the game's modes
};
Session session;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): one terminal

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
static_assert(LineEditor::max_line + 1 <= ByteInput::block_size,
              "a line and its line break are handed over in one block");

void set_modes(const termios& modes) { ::tcsetattr(shared.input, TCSANOW, &modes); }

// Whether the game has the terminal: its process group is the terminal's
// foreground one. A signal's handler may run after a wrapper that the same key
// stopped or ended, or while a shell has the game stopped or in the
// background, and the shell has the terminal with its own modes, which the
// game must then leave alone (setting them from the background would also
// stop it with SIGTTOU). A terminal that is not the game's controlling one
// (`setsid guess` with its streams on a terminal) has no foreground for the
// game: job control never takes it away, so the game always has it.
bool has_the_terminal() {
  const pid_t foreground = ::tcgetpgrp(shared.input);
  return foreground == ::getpgrp() || (foreground == -1 && errno == ENOTTY);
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

int key_code(cc_t key) { return key == _POSIX_VDISABLE ? EditingKeys::none : key; }

// Takes `found` as the terminal's own modes: the editing modes and keys follow
// from them.
void take_as_found(const termios& found) {
  shared.found = found;
  shared.editing = found;
  shared.editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  shared.editing.c_cc[VMIN] = 1;   // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
  shared.editing.c_cc[VTIME] = 0;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
  EditingKeys& keys = shared.keys;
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
}

// The editing modes again after a stop, whatever became of it, if the game
// has the terminal (else at the `fg` that gives it back). The modes are read
// again first: a `stty` typed while the game was stopped is kept, and put back
// at the end. Those that a shell left without its line editing (the game's
// own, that a shell kept for the stopped job) leave the modes found as they
// were.
void take_modes_back() {
  if (shared.modes_given_up == 0 || !has_the_terminal()) {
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

// What of the signal's action before stays: only its being ignored (nohup's
// SIGHUP stays ignored), or any handler of its own.
enum class Keep : std::uint8_t { ignored, any_handler };

// Has `handler` take `signal`, unless what whoever started the game set stays.
void handle(int signal, void (*handler)(int, siginfo_t*, void*), int flags,
            Keep keep = Keep::ignored) {
  struct sigaction action {};  // an empty mask
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | flags;  // no SA_RESTART: a wait for a key sees the signal
  struct sigaction before {};
  ::sigaction(signal, &action, &before);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
  if (before.sa_handler == SIG_IGN || (keep == Keep::any_handler && before.sa_handler != SIG_DFL)) {
    ::sigaction(signal, &before, nullptr);
  }
}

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
  if (!has_the_terminal()) {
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
  handle(SIGTSTP, on_stop, SA_NODEFER);
  shared.stopping = 0;
  if (shared.continued == 0) {
    take_modes_back();
    if (shown) {
      shared.redraw_due = Shared::below_the_key;
    }
  }
  errno = saved_errno;
}

// Continued (`fg`, or SIGCONT from whoever stopped the game): the game's modes
// again if it has the terminal, and the line shown again on its row, which
// what the shell wrote meanwhile has left fresh. In the background (`bg`, or
// `kill %1`, which sends SIGTERM and SIGCONT) the terminal stays the shell's,
// until the `fg` that gives it back.
void on_continue(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
  const int saved_errno = errno;
  if (shared.stopping != 0) {
    shared.continued = 1;
  }
  if (shared.modes_given_up != 0 && has_the_terminal()) {
    shared.redraw_due = Shared::after_a_stop;
    take_modes_back();
  }
  errno = saved_errno;
}

// The window took a new size: the line is shown again for it.
void on_resize(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) { shared.resized = 1; }

// How the game leaves: a line the end-of-file key left open ended, and the
// terminal's modes as it found them, which no `fg` changes after this. (The
// other handlers put back those same modes.)
void read_answers_owed();

void put_back() {
  handle_by_default(SIGCONT);
  if (session.line_open) {
    posix::write_all(shared.output, "\n", 1);
  }
  // Unless stopped since, the game has had the terminal since it set the
  // editing modes (or took them back), and asks nothing.
  if (shared.modes_given_up == 0 || has_the_terminal()) {
    read_answers_owed();
    put_back_modes();
  }
}

// Puts the terminal in the editing modes; false (and nothing changed) if it
// has no modes to change, or is out of its cooked, echoing state.
bool start_editing() {
  const tcflag_t cooked = ICANON | ECHO;
  termios found{};
  if (::tcgetattr(shared.input, &found) != 0 || (found.c_lflag & cooked) != cooked) {
    return false;
  }
  take_as_found(found);
  session.editor.emplace(session.charset, shared.keys);
  session.editor->written({session.written_before.data(), session.written_before_size});

  for (const int signal : ending_signals) {
    handle(signal, on_ending_signal, static_cast<int>(SA_RESETHAND));
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    handle(signal, on_ending_signal, static_cast<int>(SA_RESETHAND));
  }
  for (const int signal : fault_signals) {
    handle(signal, on_ending_signal, static_cast<int>(SA_RESETHAND), Keep::any_handler);
  }
  handle(SIGTSTP, on_stop, SA_NODEFER);
  handle(SIGCONT, on_continue, 0);
  handle(SIGWINCH, on_resize, 0);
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

// The terminal's window, in cells; none where it does not say.
std::optional<winsize> window_size() {
  winsize screen{};
  if (::ioctl(shared.output, TIOCGWINSZ, &screen) != 0) {  // NOLINT
    return std::nullopt;
  }
  return screen;
}

// What waiting for a key gave.
enum class Got { key, none, end, error };

// Reads the byte that poll found ready: a key, or the end where the terminal
// is gone; an error in errno.
Got read_ready_key(char* key) {
  const posix::Transfer got = posix::read_some(shared.input, key, 1);
  if (got.error != 0) {
    errno = got.error;
    return Got::error;
  }
  return got.bytes == 0 ? Got::end : Got::key;
}

// Reads one byte, waiting at most `milliseconds` (-1: as long as it takes):
// none if it did not come in time or a signal came first; an error in errno.
Got read_key(char* key, int milliseconds) {
  pollfd ready{shared.input, POLLIN, 0};
  const int polled = ::poll(&ready, 1, milliseconds);
  if (polled <= 0) {
    return polled == 0 || errno == EINTR ? Got::none : Got::error;
  }
  return read_ready_key(key);
}

// Takes a byte read while a fence is owed: keys wait in typed_ahead, in
// their order; the answers go. What it was.
AnswerReader::Got take_answer_byte(char byte) {
  const AnswerReader::Got got = session.answer_reader.take(byte, session.typed_ahead);
  if (got == AnswerReader::Got::fence) {
    --session.fences_owed;
  }
  return got;
}

// Asks the terminal where its cursor stands (ESC [ 6 n), with the device
// attributes right after (ESC [ c) as a fence, and reads the answers: the
// cursor's row and column, from 0. Keys typed meanwhile wait in typed_ahead.
// A terminal that answers the fence alone is not asked again, nor one that
// has not answered within a second the first time (two, once it has): its
// answers are read when they come, and dropped.
std::optional<LineEditor::ScreenPosition> ask_cursor() {
  if (session.answers == Session::Answers::no) {
    return std::nullopt;
  }
  constexpr std::string_view question = LineEditor::cursor_question;
  posix::write_all(shared.output, question.data(), question.size());
  ++session.fences_owed;
  const int wait = session.answers == Session::Answers::yes ? 2000 : 1000;
  std::optional<LineEditor::ScreenPosition> position;
  constexpr int step = 10;
  for (int left = wait; left > 0;) {
    char key = 0;
    const Got got = read_key(&key, step);
    if (got == Got::none) {
      left -= step;  // a signal counts as a whole step: the wait always ends
      continue;
    }
    if (got != Got::key) {
      break;
    }
    switch (take_answer_byte(key)) {
      case AnswerReader::Got::position:
        position = session.answer_reader.position();
        break;
      case AnswerReader::Got::fence:
        if (session.fences_owed == 0) {
          session.answers = position ? Session::Answers::yes : Session::Answers::no;
          return position;
        }
        position.reset();  // the fence of an earlier question
        break;
      case AnswerReader::Got::more:
      case AnswerReader::Got::keys:
        break;
    }
  }
  session.answers = Session::Answers::no;
  return std::nullopt;
}

// Before the game ends: the answers still owed are read, within a bound, so
// that none is left for the shell to take as typed.
void read_answers_owed() {
  for (int left = 1000; session.fences_owed > 0 && left > 0; left -= 10) {
    pollfd ready{shared.input, POLLIN, 0};
    char byte = 0;
    if (::poll(&ready, 1, 10) > 0) {
      if (posix::read_some(shared.input, &byte, 1).bytes != 1) {
        return;
      }
      static_cast<void>(take_answer_byte(byte));
    }
  }
}

// What the terminal likely does with its rows on a new width: tmux, kitty,
// alacritty, VTE's and most of today's rewrap them, konsole too but with the
// cursor on its line's first row; xterm, rxvt, st, GNU screen and the Linux
// console keep them as they were.
LineEditor::OnNewWidth new_width_kind() {
  using Kind = LineEditor::OnNewWidth;
  const char* name = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): one thread
  const std::string_view term = name == nullptr ? "" : name;
  if (std::getenv("TMUX") != nullptr) {  // NOLINT(concurrency-mt-unsafe)
    return Kind::rewraps;
  }
  if (std::getenv("KONSOLE_VERSION") != nullptr) {  // NOLINT(concurrency-mt-unsafe)
    return Kind::rewraps_to_line_start;
  }
  const bool xterm = term.starts_with("xterm") &&
                     std::getenv("XTERM_VERSION") != nullptr;  // NOLINT(concurrency-mt-unsafe)
  const bool keeps = xterm || term.starts_with("rxvt") || term.starts_with("st") ||
                     term.starts_with("screen") || term == "linux";
  return keeps ? Kind::keeps_rows : Kind::rewraps;
}

// Shows the line again where the window took a new size.
void show_resized() {
  shared.resized = 0;
  const std::optional<LineEditor::ScreenPosition> cursor = ask_cursor();
  const winsize screen = window_size().value_or(winsize{});
  session.editor->resize(screen.ws_col, screen.ws_row, cursor, session.new_width_kind,
                         session.echo);
  show_echo();
  if (session.editor->measure_due()) {
    session.editor->measured(ask_cursor());  // before another new size comes
  }
}

// Whether keys wait to be taken: typed ahead, or on the terminal, a paste's rest.
bool keys_waiting() {
  int waiting = 0;
  return !session.typed_ahead.empty() ||
         (::ioctl(shared.input, FIONREAD, &waiting) == 0 && waiting > 0);  // NOLINT
}

// How often a game that has given up its modes looks whether it has the
// terminal again, in milliseconds.
constexpr int terminal_regained_check = 200;

// Waits for the next key, taken first from those typed ahead. Back from
// Ctrl-Z, or where the window took a new size, the wait ends early (no
// SA_RESTART), and the line is shown again before the game waits on. A game
// that `bg` left running gets no SIGCONT from the `fg` that gives it the
// terminal back: until it has it, it looks now and then.
Got next_key(char* key) {
  for (;;) {
    if (shared.modes_given_up != 0 && has_the_terminal()) {
      shared.redraw_due = Shared::after_a_stop;
      take_modes_back();
    }
    if (shared.keys_due != 0) {
      shared.keys_due = 0;
      session.editor->use_keys(shared.keys);
    }
    if (shared.redraw_due != Shared::none) {
      // Back to the row's start, which a shell left blank, or on the row below
      // the ^Z of a stop that did not happen.
      const LineEditor::Again where = shared.redraw_due == Shared::after_a_stop
                                          ? LineEditor::Again::on_the_cursors_row
                                          : LineEditor::Again::below;
      shared.redraw_due = Shared::none;
      session.editor->show_again(where, session.echo);
      show_echo();
    }
    if (shared.resized != 0 && session.dumb) {
      shared.resized = 0;  // the line stays as the terminal shows it
    } else if (shared.resized != 0) {
      show_resized();
    }
    if (!session.typed_ahead.empty()) {
      *key = session.typed_ahead.front();
      session.typed_ahead.erase(0, 1);
      return Got::key;
    }
    const bool given_up = shared.modes_given_up != 0;
    pollfd ready{shared.input, POLLIN, 0};
    const int waited = ::poll(&ready, 1, given_up ? terminal_regained_check : -1);
    if (waited < 0 && errno != EINTR) {
      return Got::error;
    }
    if (waited > 0) {
      if (!given_up || ready.revents != POLLIN) {
        // A key, or the terminal gone, which the read tells.
        const Got got = read_ready_key(key);
        if (got != Got::key || session.fences_owed == 0) {
          return got;
        }
        static_cast<void>(take_answer_byte(*key));  // a late answer, or keys
        continue;
      }
      // Keys typed while a shell has the terminal are the shell's: read from
      // the background, they would stop the game.
      static_cast<void>(::poll(nullptr, 0, terminal_regained_check));
    }
  }
}

// Takes keys until the editor has a line. One key is read at a time, so that
// keys typed past the game's last line stay on the terminal for whatever
// reads it next, as they would where the kernel edits lines.
BlockRead edit_line() {
  LineEditor& editor = *session.editor;
  if (!session.shown) {
    session.shown = true;
    if (session.dumb) {
      editor.show_on_a_dumb_terminal();
    } else if (const std::optional<winsize> screen = window_size()) {
      editor.show_on(screen->ws_col, screen->ws_row);
    }
    editor.ask_terminal(!session.dumb);
  }
  std::string shown_already;  // the echo of keys that the kernel has shown
  for (;;) {
    show_echo();
    if (editor.width_due() || (editor.measure_due() && !keys_waiting())) {
      editor.measured(ask_cursor());
    }
    char key = 0;
    const Got got = next_key(&key);
    if (got == Got::error) {
      return {0, posix::describe(errno)};
    }
    if (got == Got::end) {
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
        session.line_open = editor.line().back() != '\n';
        return {editor.line().size(), {}};
    }
  }
}

// Whether two character devices are one terminal: the same device, or one of
// them /dev/tty, which stands for the game's controlling terminal (`guess
// </dev/tty`), and the other that terminal.
bool one_terminal(int first, const struct stat& first_on, int second,
                  const struct stat& second_on) {
  if (first_on.st_rdev == second_on.st_rdev) {
    return true;
  }
  struct stat controlling {};
  if (::stat("/dev/tty", &controlling) != 0) {
    return false;
  }
  const pid_t session_id = ::getsid(0);
  return (first_on.st_rdev == controlling.st_rdev && ::tcgetsid(second) == session_id) ||
         (second_on.st_rdev == controlling.st_rdev && ::tcgetsid(first) == session_id);
}

}  // namespace

bool edit_lines(int input, int output, Charset charset) {
  struct stat typed_on {};
  struct stat shown_on {};
  if (::fstat(input, &typed_on) != 0 || ::fstat(output, &shown_on) != 0 ||
      !S_ISCHR(typed_on.st_mode) || !S_ISCHR(shown_on.st_mode) ||
      !one_terminal(input, typed_on, output, shown_on) || ::isatty(output) == 0) {
    return false;
  }
  shared.input = input;
  shared.output = output;
  session.charset = charset;
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): one thread
  session.dumb = term != nullptr && std::string_view(term) == "dumb";
  session.new_width_kind = new_width_kind();
  return true;
}

bool edits_output(int output) { return output == shared.output; }

bool editing() {
  if (session.mode == Session::Mode::unknown) {
    // Started in the background (`guess &`), the game stops as a read from
    // there would, until `fg` gives it the terminal: the modes it finds are
    // then the player's, not those of the shell that had the terminal. (Where
    // no shell can give it back, the stop is discarded and the game goes on.)
    if (!has_the_terminal()) {
      ::kill(0, SIGTTIN);
    }
    session.mode = start_editing() ? Session::Mode::editing : Session::Mode::plain;
  }
  return session.mode == Session::Mode::editing;
}

BlockRead read_line(char* data, std::size_t size) {
  BlockRead got = edit_line();
  if (got.size != 0) {
    static_cast<void>(size);  // always a block, which a whole line fits
    session.editor->line().copy(data, got.size);
    session.editor->clear();
  }
  return got;
}

void before_output() {
  if (session.line_open) {
    session.line_open = false;
    posix::write_all(shared.output, "\n", 1);
    session.editor->written("\n");
  }
}

void after_output(std::string_view written) {
  if (session.editor) {
    session.editor->written(written);
    return;
  }
  const std::size_t line_break = written.rfind('\n');
  if (line_break != std::string_view::npos) {
    session.written_before_size = 0;
    written.remove_prefix(line_break + 1);
  }
  if (session.written_before_size + written.size() <= session.written_before.size()) {
    written.copy(session.written_before.data() + session.written_before_size, written.size());
    session.written_before_size += written.size();
  }
}

}  // namespace guess::terminal
