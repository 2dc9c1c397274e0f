#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "charset.hpp"

// The line a player types on a terminal, edited by the game itself.
//
// Why not the kernel's line editing: it erases one cell per character, so a
// full-width digit typed by mistake stays half on the screen after Backspace,
// and where the terminal's iutf8 flag is off (every GBK terminal) it erases a
// byte, not a character. The game would then read another number than the
// one the player sees. Here the line is kept as the terminal's bytes with each
// character's width in cells beside it, so that every erase takes off the
// screen exactly what it takes out of the line.
//
// The editor only turns keys into a line and into what the screen must show;
// the terminal's modes and the reads and writes are the caller's.
namespace guess {

// The editing keys a terminal's settings name (termios' c_cc); `none` for a
// key that is switched off.
struct EditingKeys {
  static constexpr int none = -1;
  int erase = 0x7F;        // erases the last character (Ctrl-H does too)
  int kill = 0x15;         // erases the whole line (Ctrl-U)
  int word_erase = 0x17;   // erases the last word (Ctrl-W)
  int end_of_file = 0x04;  // hands the line over; on an empty line, ends input (Ctrl-D)
};

class LineEditor {
 public:
  // The most bytes a line holds before its line break, as on a Linux
  // terminal; keys past it are refused, whatever is pasted.
  static constexpr std::size_t max_line = 4095;
  // The most bytes kept of the screen's row before the line (the game's text,
  // lines handed over without Enter); rows before the line's own go first.
  static constexpr std::size_t max_row = 4 * (max_line + 1);

  enum class Outcome {
    typing,        // the line goes on
    line,          // a line is ready: line() until next_line()
    end_of_input,  // the end-of-file key on an empty line
  };

  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the row's arrays, below
  LineEditor(Charset charset, EditingKeys keys) : charset_(charset), keys_(keys) {}
  // The terminal's editing keys changed (a `stty` while the game was stopped).
  void use_keys(EditingKeys keys) { keys_ = keys; }

  // Takes one byte of what the terminal sent, and adds to `echo` what the
  // screen must show for it.
  Outcome take(char key, std::string& echo);

  // The line so far; once take() has said `line`, the whole line as read,
  // with its line break if Enter ended it.
  [[nodiscard]] std::string_view line() const {
    return {bytes_.data() + line_start_, size_ - line_start_};
  }
  // Starts the next line: on a fresh row after Enter, else (the end-of-file
  // key) right after the line handed over, which the row then holds.
  void next_line();

  // The screen: `columns` cells wide and `rows` high (0: not known). Lines
  // that wrap are then erased across rows too.
  void show_on(std::size_t columns, std::size_t rows);
  // A terminal that knows no escape sequence (TERM=dumb): the line is erased
  // with backspaces alone, and shown again on a row of its own.
  void show_on_a_dumb_terminal() { escapes_ = false; }
  // What the game wrote on the screen: its last row is what the line follows.
  void written(std::string_view text);

  // Where the terminal says its cursor stands on the screen, from 0.
  struct ScreenPosition {
    std::size_t row = 0;
    std::size_t column = 0;
  };
  // Whether the terminal is to be asked where its cursor stands: how wide it
  // drew the character just echoed, one whose width Unicode's data cannot be
  // sure of (ambiguous width, emoji and their sequences, marks, characters
  // newer than many terminals), or on which row of the screen the cursor is
  // now that the line took another row, which a new window size needs. Only
  // when ask_terminal(true); no key is taken until measured().
  void ask_terminal(bool ask) { ask_ = ask; }
  [[nodiscard]] bool measure_due() const { return measure_due_ || row_due_; }
  // Whether the question is about a width, which the next key needs; one
  // about the row alone may wait while keys do.
  [[nodiscard]] bool width_due() const { return measure_due_; }
  // Whether the line's rows on the screen are known: not while the width of
  // a character on a row's last column is unsure, which a new width may tell.
  [[nodiscard]] bool rows_known() const { return unsure_.count == 0 && guessed_.count == 0; }
  // Whether where the line starts and where the cursor stands, kept so that
  // a key costs no walk along the row, are where the row's glyphs put them:
  // the trial checks it after every key.
  [[nodiscard]] bool kept_positions_hold() const;
  // The same for the cursor alone, from where the line starts.
  [[nodiscard]] bool kept_cursor_holds() const;
  // Where the terminal says its cursor stands, or none if it did not say
  // (Unicode's width then stands).
  void measured(std::optional<ScreenPosition> cursor);
  // What a terminal does with its rows on a new width, as its kind suggests:
  // keeps them as they were (xterm, rxvt, st, GNU screen, the Linux console,
  // mlterm), or rewraps them at the new width, the cursor going with its
  // character (tmux, kitty, alacritty, VTE's), or to the first row of its
  // line, on its column (konsole); or a terminal of no kind known (one reached
  // through ssh, which passes on none of the variables that tell).
  enum class OnNewWidth : std::uint8_t { keeps_rows, rewraps, rewraps_to_line_start, not_known };
  // The screen took a new size: the line shown again from where its row
  // starts, for a terminal that rewrapped its rows or one that did not. The
  // cursor's column, if the terminal said it, tells which where it can; the
  // terminal's kind where it cannot. Its row tells how many of the line's
  // rows are still on the screen.
  void resize(std::size_t columns, std::size_t rows, std::optional<ScreenPosition> cursor,
              OnNewWidth kind, std::string& echo);

  // Where the terminal's cursor stands, counted from the row's start;
  // wrap_pending: on the last column, with the next character going to the
  // next row. The only state the cursor may be in after the last column.
  struct Cursor {
    std::size_t row = 0;
    std::size_t column = 0;
    bool wrap_pending = false;
    bool operator==(const Cursor&) const = default;
  };
  // A new window width, as the editor saw it: the cursor before it, counted
  // from the row's first row on the screen, and on which row of the screen
  // the terminal last said it was; where the row's end now falls; where the
  // terminal says its cursor went, if it said; and the terminal's kind.
  struct NewWidth {
    std::size_t columns = 0;  // the new size; rows 0 where not known
    std::size_t rows = 0;
    Cursor before;
    std::optional<std::size_t> screen_row_before;
    Cursor after;
    std::optional<ScreenPosition> said;
    OnNewWidth kind = OnNewWidth::keeps_rows;
  };
  // What the terminal made of its rows: whether it rewrapped them at the new
  // width, how many rows the cursor goes up to where the row is drawn again,
  // and how many of the row's rows went above the screen, out of reach.
  struct Reflow {
    bool rewrapped = false;
    std::size_t up = 0;
    std::size_t above = 0;
    bool operator==(const Reflow&) const = default;
  };
  [[nodiscard]] static Reflow reflow(const NewWidth& change);
  // Shows the row again from its start (back from Ctrl-Z): on the cursor's
  // row, which a shell left blank, or on the row below (below a ^Z shown
  // where the stop did not happen).
  enum class Again : std::uint8_t { on_the_cursors_row, below };
  void show_again(Again where, std::string& echo);

  // What the terminal is asked, to say where its cursor stands: the cursor
  // position report, then the device attributes, whose answer fences it.
  static constexpr std::string_view cursor_question = "\x1b[6n\x1b[c";

 private:
  // One character on the row: its bytes, its cells on the screen, whether it
  // is a blank, which ends a word, and whether it starts what the screen
  // shows as one character (a mark or an emoji's modifier goes with the one
  // before it); its code point (0 where the charset is not Unicode's), and
  // where Unicode's rules for clusters stood after it, for the next.
  struct Glyph {
    std::uint8_t bytes;
    std::uint8_t width;
    bool blank;
    bool starts;
    std::int32_t code;
    std::int32_t state;
    // A character as decoded: it starts a cluster until the one before says.
    static Glyph of(std::uint8_t bytes, std::uint8_t width, std::int32_t code, bool blank) {
      return {
          .bytes = bytes, .width = width, .blank = blank, .starts = true, .code = code, .state = 0};
    }
  };
  enum class Escape : std::uint8_t { none, started, control_sequence, single_shift };
  // A character as the screen shows it, before it joins the row.
  struct Character {
    Glyph glyph;
    bool sure;  // of its width
  };

  [[nodiscard]] Cursor step(Cursor at, std::size_t width) const;
  static std::size_t candidates(const Glyph& glyph, bool sure, std::array<std::uint8_t, 4>& widths);
  [[nodiscard]] Cursor laid_out(Cursor from, std::size_t first, std::size_t last) const;
  // Where the cursor stands after the first `glyphs` glyphs of the row, laid
  // out from the row's start: what the kept positions are checked against.
  [[nodiscard]] Cursor position(std::size_t glyphs) const { return laid_out(head_, 0, glyphs); }
  // The same for a glyph of the line, laid out from where the line starts, so
  // that a key costs no walk along the text before it.
  [[nodiscard]] Cursor position_in_line(std::size_t glyphs) const {
    return laid_out(origin_, line_glyph_, glyphs);
  }
  [[nodiscard]] std::size_t first_byte_on_row(std::size_t row) const;
  void tell_widths(std::size_t column);

  bool continue_character(unsigned char byte, std::string& echo);
  bool skip_escape_sequence(unsigned char byte);
  [[nodiscard]] std::optional<Character> decode(std::string_view bytes) const;
  void add(Character character, std::string_view bytes, std::string& echo);
  void append(Glyph glyph, std::string_view bytes);
  // A character before the one measured whose width is still open: the
  // widths it may have, and where the one measured starts for each.
  struct Before {
    std::optional<std::size_t> glyph;  // none: no such character
    std::array<std::uint8_t, 4> widths{};
    std::size_t count = 1;
    std::array<Cursor, 4> starts{};
    bool guessed = false;  // a guess, not unsure
  };
  [[nodiscard]] Before unsure_before() const;
  [[nodiscard]] Before guessed_before() const;
  [[nodiscard]] Before nothing_open_before() const;
  void measured_width(std::optional<std::size_t> column);
  [[nodiscard]] std::optional<std::uint8_t> learned(std::int32_t code) const;
  void learn(std::int32_t code, std::uint8_t width);
  [[nodiscard]] std::optional<std::size_t> cursor_screen_row() const;
  void draw_from_top(std::string& echo) const;
  void erase(std::size_t keep, std::string& echo);
  bool erase_after_a_guess(Cursor now, std::size_t erased_from, std::string& echo);
  void erase_last(std::string& echo);
  void erase_word(std::string& echo);
  void erase_all(std::string& echo);
  void moved_to(Cursor at);
  void start_row();
  void row_changed();
  void drop_head(std::size_t cut);

  Charset charset_;
  EditingKeys keys_;
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  bool ask_ = false;
  bool escapes_ = true;       // the terminal knows the escape sequences above
  bool measure_due_ = false;  // a width
  bool row_due_ = false;      // the cursor's row on the screen
  // The cursor's row on the screen, as the terminal last said it, and the
  // row of the row model it was on then; none until said for this row model.
  struct ScreenRow {
    std::size_t screen = 0;
    std::size_t row = 0;
  };
  std::optional<ScreenRow> screen_row_;
  bool sure_ = false;  // of the width of the character being measured
  Cursor before_measure_;
  // A character whose width the terminal's answer could not tell (on the
  // last column, a narrow one and a wide one leave the cursor alike), with
  // the widths it may have, until the next character tells.
  struct Unsure {
    std::size_t glyph = 0;
    Cursor before;
    std::array<std::uint8_t, 4> widths{};
    std::size_t count = 0;
  };
  Unsure unsure_;
  // A character whose width no answer told, as the next one left the cursor
  // alike either way, with the widths it may have (the one taken first); a new
  // window size may tell, where the terminal reflows its rows.
  struct Guessed {
    std::size_t glyph = 0;
    std::array<std::uint8_t, 4> widths{};
    std::size_t count = 0;
  };
  Guessed guessed_;
  // The widths the terminal's answers told, of characters that start what
  // it shows as one (by code point; GBK's by their bytes, as negatives): the
  // same character is never asked about again.
  struct Learned {
    std::int32_t code;
    std::uint8_t width;
  };
  std::array<Learned, 256> learned_{};
  std::size_t learned_count_ = 0;
  Escape escape_ = Escape::none;
  // A multibyte character being typed, and how many bytes it will take.
  std::array<char, 4> partial_{};
  std::size_t partial_size_ = 0;
  std::size_t partial_needed_ = 0;

  // The row: what it holds before the line, then the line; `head_`, where
  // what is kept of it starts (past the row's start only where a row longer
  // than what is kept had to lose a part of itself); `origin_`, where the line
  // starts, measured once per line; `at_`, where the cursor stands; `top_`,
  // the first row still on the screen, for a row taller than it.
  Cursor head_;
  Cursor origin_;
  Cursor at_;
  std::size_t top_ = 0;
  // Left uninitialised, as only what size_ and glyph_count_ count is ever read:
  // clearing them would cost a game's start on a terminal more than all of
  // its other work.
  std::array<char, max_row + max_line + 1> bytes_;  // room for the line break
  std::size_t size_ = 0;
  std::size_t line_start_ = 0;
  std::array<Glyph, max_row + max_line> glyphs_;
  std::size_t glyph_count_ = 0;
  std::size_t line_glyph_ = 0;  // the line's first glyph
};

}  // namespace guess
