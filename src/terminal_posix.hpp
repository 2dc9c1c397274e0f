#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "charset.hpp"
#include "line_editor.hpp"
#include "streams.hpp"
#include "terminal_answers.hpp"

// The terminal a player types on, when the game edits the lines itself
// (line_editor.hpp says why): only where standard input and standard output
// are one terminal, so that what is typed shows where the game writes. Each
// line is read with the terminal's echo and line editing off and its signal
// keys on; the terminal's own modes are put back on every way out
// (terminal_signals.hpp). Standard input may name the terminal as /dev/tty.
namespace guess::terminal {

// Whether `input` and `output` are one terminal: the same device, or one of
// them /dev/tty, which stands for the game's controlling terminal (`guess
// </dev/tty`), and the other that terminal.
bool one_terminal(int input, int output);

// The game's lines on one terminal: its modes, the keys read, the questions
// asked and the answers, what is shown. Made by whoever reads the terminal,
// and found by whoever writes to it; a game makes one, as the signals' state
// is the process's. Nothing changes on the terminal before the first read;
// the end puts the modes found back.
class Session {
 public:
  Session(int input, int output, Charset charset);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) = delete;
  Session& operator=(Session&&) = delete;
  ~Session();

  // The session whose terminal `output` writes to; null if none.
  static Session* writing_to(int output);

  // Whether the game edits the lines now: at the first call it puts the
  // terminal in its editing modes, unless a program has put the terminal out
  // of its usual cooked, echoing state, whose choice then stands.
  bool editing();

  // Once editing(): the next line typed (or what is left of it), at most
  // `size` bytes; no bytes at the end of input: the end-of-file key on an
  // empty line, or a terminal gone.
  BlockRead read_line(char* data, std::size_t size);

  // Around each of the game's writes to the terminal: a text after a line
  // that the end-of-file key handed over without Enter starts on a fresh
  // line, and the line the text leaves unfinished (the range prompt) is kept,
  // to be shown again when the game comes back from Ctrl-Z.
  void before_output();
  void after_output(std::string_view written);

 private:
  bool start_editing();
  BlockRead edit_line();
  enum class Got : std::uint8_t { key, none, end, error };  // what a wait for a key gave
  Got next_key(char* key);
  Got read_ready_key(char* key) const;
  Got read_key(char* key, int milliseconds) const;
  [[nodiscard]] bool keys_waiting() const;
  void show_echo();
  void show_changes();
  std::optional<LineEditor::ScreenPosition> ask_cursor();
  void read_answers_owed();
  bool read_answers(int quiet, std::size_t most_bytes);

  int input_;
  int output_;
  // What the environment says of the terminal, read once. A dumb one knows no
  // escape sequence (TERM=dumb, as in Emacs' shell): the line is erased with
  // backspaces alone, and nothing is asked of it.
  struct Kind {
    bool dumb = false;
    LineEditor::OnNewWidth new_width = LineEditor::OnNewWidth::keeps_rows;
  };
  static Kind kind_from_environment();
  Kind kind_;

  enum class Mode : std::uint8_t { unknown, editing, plain } mode_ = Mode::unknown;
  LineEditor editor_;              // told from the start what the game writes
  bool line_open_ = false;         // the screen's line ends in keys that no Enter ended
  std::string echo_;               // what the screen must show for the keys taken
  std::size_t shown_already_ = 0;  // keys the kernel showed before the game's modes

  // Keys read while the game waited for the terminal's answers, to be taken
  // in their order; whether the terminal answers.
  std::string typed_ahead_;
  AnswerReader answers_;
  enum class Answers : std::uint8_t { unknown, yes, no } answering_ = Answers::unknown;
};

}  // namespace guess::terminal
