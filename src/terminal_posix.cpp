#include "terminal_posix.hpp"

#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "posix_io.hpp"
#include "terminal_signals.hpp"

namespace guess::terminal {
namespace {

static_assert(LineEditor::max_line + 1 <= ByteInput::block_size,
              "a line and its line break are handed over in one block");

// The session open now, for the writes to its terminal.
Session* open_session = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// The terminal's window, in cells; none where it does not say.
std::optional<winsize> window_size(int output) {
  winsize screen{};
  if (::ioctl(output, TIOCGWINSZ, &screen) != 0) {  // NOLINT
    return std::nullopt;
  }
  return screen;
}

// How many bytes wait to be read from the terminal.
std::size_t bytes_waiting(int input) {
  int waiting = 0;
  const bool told =
      ::ioctl(input, FIONREAD, &waiting) == 0;  // NOLINT(cppcoreguidelines-pro-type-vararg)
  return told && waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

// How often a game that has given up its modes looks whether it has the
// terminal again, in milliseconds.
constexpr int terminal_regained_check = 200;

}  // namespace

bool one_terminal(int input, int output) {
  struct stat typed_on {};
  struct stat shown_on {};
  if (::fstat(input, &typed_on) != 0 || ::fstat(output, &shown_on) != 0 ||
      !S_ISCHR(typed_on.st_mode) || !S_ISCHR(shown_on.st_mode) || ::isatty(output) == 0) {
    return false;
  }
  if (typed_on.st_rdev == shown_on.st_rdev) {
    return true;
  }
  struct stat controlling {};
  if (::stat("/dev/tty", &controlling) != 0) {
    return false;
  }
  const pid_t session_id = ::getsid(0);
  return (typed_on.st_rdev == controlling.st_rdev && ::tcgetsid(output) == session_id) ||
         (shown_on.st_rdev == controlling.st_rdev && ::tcgetsid(input) == session_id);
}

// What the terminal likely does with its rows on a new width: tmux, kitty,
// alacritty, foot, VTE's, Windows Terminal, iTerm2, macOS's, WezTerm and
// VS Code's rewrap them, konsole too but with the cursor on its line's first
// row; xterm, rxvt, st, GNU screen, mlterm and the Linux console keep them as
// they were. Of any other (qterminal; any reached through ssh, which passes
// on TERM alone), the game does not guess.
Session::Kind Session::kind_from_environment() {
  using Width = LineEditor::OnNewWidth;
  const auto set = [](const char* name) {
    return std::getenv(name) != nullptr;  // NOLINT(concurrency-mt-unsafe): one thread
  };
  const char* name = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe)
  const std::string_view term = name == nullptr ? "" : name;
  Kind kind{.dumb = term == "dumb"};
  if (set("TMUX")) {
    kind.new_width = Width::rewraps;
  } else if (set("KONSOLE_VERSION")) {
    kind.new_width = Width::rewraps_to_line_start;
  } else {
    const bool xterm = term.starts_with("xterm") && set("XTERM_VERSION");
    const bool keeps = xterm || term.starts_with("rxvt") || term.starts_with("st") ||
                       term.starts_with("screen") || term == "linux" || term == "mlterm";
    const char* program = std::getenv("TERM_PROGRAM");  // NOLINT(concurrency-mt-unsafe)
    const std::string_view by = program == nullptr ? "" : program;
    const bool rewraps = set("VTE_VERSION") || term == "xterm-kitty" || term == "alacritty" ||
                         term.starts_with("foot") || set("WT_SESSION") || by == "iTerm.app" ||
                         by == "Apple_Terminal" || by == "WezTerm" || by == "vscode";
    kind.new_width = keeps ? Width::keeps_rows : rewraps ? Width::rewraps : Width::not_known;
  }
  return kind;
}

Session::Session(int input, int output, Charset charset)
    : input_(input), output_(output), kind_(kind_from_environment()), editor_(charset, {}) {
  open_session = this;
}

// How the game leaves: a line the end-of-file key left open ended, the
// answers still owed read, and the terminal's modes as it found them, which
// no `fg` changes after this.
Session::~Session() {
  if (open_session == this) {
    open_session = nullptr;
  }
  if (mode_ != Mode::editing) {
    return;
  }
  const bool has_the_terminal = signals::leaving();
  if (line_open_) {
    posix::write_all(output_, "\n", 1);
  }
  if (has_the_terminal) {
    read_answers_owed();
    signals::put_back_modes();
  }
}

Session* Session::writing_to(int output) {
  return open_session != nullptr && open_session->output_ == output ? open_session : nullptr;
}

bool Session::editing() {
  if (mode_ == Mode::unknown) {
    // Started in the background (`guess &`), the game stops as a read from
    // there would, until `fg` gives it the terminal: the modes it finds are
    // then the player's, not those of the shell that had the terminal, and
    // its row (the range prompt, written onto the shell's) is shown again
    // below what the shell wrote. (Where no shell can give it back, the stop
    // is discarded and the game goes on.)
    const bool in_the_background = !signals::has_the_terminal(input_);
    if (in_the_background) {
      ::kill(0, SIGTTIN);
    }
    mode_ = start_editing() ? Mode::editing : Mode::plain;
    if (in_the_background && mode_ == Mode::editing && signals::has_the_terminal(input_)) {
      editor_.show_again(LineEditor::Again::on_the_cursors_row, echo_);
    }
  }
  return mode_ == Mode::editing;
}

// Puts the terminal in the editing modes; false (and nothing changed) if it
// has no modes to change, or is out of its cooked, echoing state.
bool Session::start_editing() {
  const std::optional<EditingKeys> keys = signals::start(input_, output_);
  if (!keys) {
    return false;
  }
  editor_.use_keys(*keys);
  if (kind_.dumb) {
    editor_.show_on_a_dumb_terminal();
  } else if (const std::optional<winsize> screen = window_size(output_)) {
    editor_.show_on(screen->ws_col, screen->ws_row);
  }
  editor_.ask_terminal(!kind_.dumb);
  // Keys typed before the game first waited were shown by the kernel, which
  // had also applied their erases: they are taken without being shown again.
  shown_already_ = bytes_waiting(input_);
  return true;
}

BlockRead Session::read_line(char* data, std::size_t size) {
  BlockRead got = edit_line();
  if (got.size != 0) {
    static_cast<void>(size);  // always a block, which a whole line fits
    editor_.line().copy(data, got.size);
    editor_.next_line();
  }
  return got;
}

void Session::before_output() {
  if (line_open_) {
    line_open_ = false;
    posix::write_all(output_, "\n", 1);
    editor_.written("\n");
  }
}

void Session::after_output(std::string_view written) {
  if (mode_ != Mode::plain) {
    editor_.written(written);
  }
}

void Session::show_echo() {
  if (!echo_.empty()) {
    posix::write_all(output_, echo_.data(), echo_.size());
    echo_.clear();
  }
}

// Reads the byte that poll found ready: a key, or the end where the terminal
// is gone; an error in errno.
Session::Got Session::read_ready_key(char* key) const {
  const posix::Transfer got = posix::read_some(input_, key, 1);
  if (got.error != 0) {
    errno = got.error;
    return Got::error;
  }
  return got.bytes == 0 ? Got::end : Got::key;
}

// Reads one byte, waiting at most `milliseconds`: none if it did not come in
// time or a signal came first; an error in errno.
Session::Got Session::read_key(char* key, int milliseconds) const {
  pollfd ready{input_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, milliseconds);
  if (polled <= 0) {
    return polled == 0 || errno == EINTR ? Got::none : Got::error;
  }
  return read_ready_key(key);
}

// Asks the terminal where its cursor stands (LineEditor::cursor_question, the
// device attributes as a fence), and reads the answers: the cursor's row and
// column, from 0. Keys typed meanwhile wait in typed_ahead_. A terminal that
// answers the fence alone is not asked again, nor one that has not answered
// within a second the first time (two, once it has): its answers are read
// when they come, and dropped.
std::optional<LineEditor::ScreenPosition> Session::ask_cursor() {
  if (answering_ == Answers::no) {
    return std::nullopt;
  }
  constexpr std::string_view question = LineEditor::cursor_question;
  posix::write_all(output_, question.data(), question.size());
  answers_.asked();
  constexpr std::size_t any_number = std::numeric_limits<std::size_t>::max();  // keys and a paste
  if (read_answers(answering_ == Answers::yes ? 2000 : 1000, any_number)) {
    answering_ = answers_.answer() ? Answers::yes : Answers::no;
    return answers_.answer();
  }
  answering_ = Answers::no;
  return std::nullopt;
}

// Before the game ends: the answers still owed are read, within a bound, so
// that none is left for the shell to take as typed. A second's wait at most,
// and no flood of keys makes it endless.
void Session::read_answers_owed() { static_cast<void>(read_answers(1000, LineEditor::max_line)); }

// Reads the terminal until the answers owed have all come, waiting at most
// `quiet` milliseconds in all where nothing comes (the bytes that come do not
// shorten it: an answer is some 45 bytes long), and reading at most
// `most_bytes`; keys typed meanwhile wait in typed_ahead_. Whether they came.
bool Session::read_answers(int quiet, std::size_t most_bytes) {
  constexpr int step = 10;
  for (int left = quiet; answers_.owed() && left > 0 && most_bytes > 0;) {
    char byte = 0;
    const Got got = read_key(&byte, step);
    if (got == Got::none) {
      left -= step;  // a signal counts as a whole step: the wait always ends
    } else if (got != Got::key) {
      break;
    } else {
      --most_bytes;
      static_cast<void>(answers_.take(byte, typed_ahead_));
    }
  }
  return !answers_.owed();
}

// Whether keys wait to be taken: typed ahead, or on the terminal, a paste's rest.
bool Session::keys_waiting() const { return !typed_ahead_.empty() || bytes_waiting(input_) > 0; }

// What the signals noted, on the screen: new editing keys, the line shown
// again after a stop, or for the window's new size.
void Session::show_changes() {
  const signals::Changes changes = signals::take_changes();
  if (changes.keys) {
    editor_.use_keys(*changes.keys);
  }
  if (changes.show_again) {
    editor_.show_again(*changes.show_again, echo_);
    show_echo();
  }
  if (changes.resized && !kind_.dumb) {  // a dumb terminal's line stays as it shows it
    const std::optional<LineEditor::ScreenPosition> cursor = ask_cursor();
    const winsize screen = window_size(output_).value_or(winsize{});
    editor_.resize(screen.ws_col, screen.ws_row, cursor, kind_.new_width, echo_);
    show_echo();
    if (editor_.measure_due()) {
      editor_.measured(ask_cursor());  // before another new size comes
    }
  }
}

// Waits for the next key, taken first from those typed ahead. Back from
// Ctrl-Z, or where the window took a new size, the wait ends early (no
// SA_RESTART), and the line is shown again before the game waits on. A game
// that `bg` left running gets no SIGCONT from the `fg` that gives it the
// terminal back: until it has it, it looks now and then.
Session::Got Session::next_key(char* key) {
  for (;;) {
    show_changes();
    if (!typed_ahead_.empty()) {
      *key = typed_ahead_.front();
      typed_ahead_.erase(0, 1);
      return Got::key;
    }
    const bool given_up = signals::modes_given_up();
    pollfd ready{input_, POLLIN, 0};
    const int waited = ::poll(&ready, 1, given_up ? terminal_regained_check : -1);
    if (waited < 0 && errno != EINTR) {
      return Got::error;
    }
    if (waited > 0) {
      if (!given_up || ready.revents != POLLIN) {
        // A key, or the terminal gone, which the read tells.
        const Got got = read_ready_key(key);
        if (got != Got::key || !answers_.owed()) {
          return got;
        }
        static_cast<void>(answers_.take(*key, typed_ahead_));  // a late answer, or keys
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
BlockRead Session::edit_line() {
  std::string shown_already;  // the echo of keys that the kernel has shown
  for (;;) {
    show_echo();
    if (editor_.width_due() || (editor_.measure_due() && !keys_waiting())) {
      editor_.measured(ask_cursor());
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
    std::string& echo = shown_already_ > 0 ? shown_already : echo_;
    shown_already_ -= shown_already_ > 0 ? 1 : 0;
    switch (editor_.take(key, echo)) {
      case LineEditor::Outcome::typing:
        break;
      case LineEditor::Outcome::end_of_input:
        show_echo();
        return {};
      case LineEditor::Outcome::line:
        show_echo();
        line_open_ = editor_.line().back() != '\n';
        return {editor_.line().size(), {}};
    }
  }
}

}  // namespace guess::terminal
