#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_editor.hpp"
#include "model_screen.hpp"

// A trial of the line editor against a model screen, played from bytes (a
// fuzzer's, or a seeded generator's): the screen's width (1 to 200) and
// height, the charset, whether the terminal says where its cursor stands and
// draws some characters at other widths than Unicode's, whether it reflows its
// rows on a new width (and keeps the cursor on its row of the screen, as tmux
// does, or puts it on the first row of its line, as konsole does), or keeps a
// zero-width character in the cell after its character, as st does, and the
// editing keys; then keys, lines ended with Enter or handed
// over with the end-of-file key, the game's answers, long text before the
// line and new window sizes. After every key the screen must show the row the
// line is on exactly as a fresh screen of that width shows its text, with the
// cursor right after the line; and a screen that reflows, all it was shown,
// each character once, in its order.
namespace guess::trial {

struct Setup {
  Charset charset = Charset::utf8;
  bool answers = false;    // says where its cursor stands
  bool disagrees = false;  // draws some characters at other widths than Unicode's
  bool reflows = false;
  bool keeps_cursor_row = false;      // on a new width, with the rows above it in a history
  bool cursor_to_line_start = false;  // on a new width, on the column it was on
  bool st = false;                    // keeps a zero-width character in the next cell
  bool remapped = false;              // the editing keys are #, @, % and !
  std::size_t columns = 80;
  std::size_t rows = 0;
};

struct Character {
  std::string bytes;
  std::size_t unicode_width;  // what Unicode's data says
  std::size_t other_width;    // what a terminal that disagrees draws
};

inline const std::vector<Character>& characters(Charset charset) {
  static const std::vector<Character> utf8{
      {" ", 1, 1},
      {"1", 1, 1},
      {"7", 1, 1},
      {"a", 1, 1},
      {"\xef\xbc\x92", 2, 2},      // full-width 2
      {"\xe5\xa4\xa7", 2, 2},      // 大
      {"\xe3\x80\x80", 2, 2},      // the ideographic space
      {"\xcc\x81", 0, 0},          // a combining acute accent
      {"\xf0\x9f\xab\xa8", 2, 1},  // U+1FAE8, newer than many terminals' tables
      {"\xe2\x80\xa6", 1, 2},      // …, of ambiguous width
      {"\xe2\x9d\xa4", 1, 1},      // ❤
      {"\xef\xb8\x8f", 0, 0},      // the emoji variation selector
      {"\xf0\x9f\x91\x8d", 2, 2},  // 👍
      {"\xf0\x9f\x8f\xbd", 2, 2},  // a skin tone
  };
  static const std::vector<Character> gbk{
      {" ", 1, 1},
      {"1", 1, 1},
      {"7", 1, 1},
      {"a", 1, 1},
      {"\xa3\xb2", 2, 2},          // full-width 2
      {"\xb4\xf3", 2, 2},          // 大
      {"\xa1\xa1", 2, 2},          // the ideographic space
      {"\xa1\xad", 2, 1},          // …, which xterm through luit draws narrow
      {"\xa6\xc1", 2, 1},          // α
      {"\x81\x30\x8a\x30", 2, 2},  // one of GB18030's four bytes
  };
  return charset == Charset::utf8 ? utf8 : gbk;
}

inline std::string without_blanks(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ' && c != '\n') {
      kept += c;
    }
  }
  return kept;
}

class Trial {
 public:
  explicit Trial(const Setup& setup)
      : setup_(setup),
        editor_(setup.charset, keys(setup.remapped)),
        screen_(shapes(setup), setup.columns, setup.rows) {
    editor_.show_on(setup.columns, setup.rows);
    editor_.ask_terminal(setup.answers);
    if (setup.reflows && setup.keeps_cursor_row) {
      screen_.act_as_tmux();
    } else if (setup.reflows && setup.cursor_to_line_start) {
      screen_.act_as_konsole();
    } else if (setup.st) {
      screen_.act_as_st();
    }
  }

  static EditingKeys keys(bool remapped) {
    EditingKeys keys;
    if (remapped) {
      keys.erase = '#';
      keys.kill = '@';
      keys.word_erase = '%';
      keys.end_of_file = '!';
    }
    return keys;
  }
  [[nodiscard]] const EditingKeys& editing_keys() const { return keys_; }

  // The game writes `text`: what the screen shows, and what the editor knows.
  void game_writes(std::string_view text) {
    screen_.show(text);
    editor_.written(text);
    shown_ += without_blanks(text);
    const std::size_t line_break = text.rfind('\n');
    if (line_break == std::string_view::npos) {
      row_goes_on(text);
    } else {
      row_.clear();
      row_goes_on(text.substr(line_break + 1));
    }
  }

  // Types `keys`, one key (a character's bytes) or a paste, and checks the
  // screen after it; false once it is wrong.
  bool type(std::string_view keys) {
    for (const char key : keys) {
      std::string echo;
      const std::size_t line_size = editor_.line().size();
      const LineEditor::Outcome got = editor_.take(key, echo);
      screen_.show(echo);
      // What left the screen stays where it went, erased or not.
      erased_off_screen_ =
          erased_off_screen_ || (got == LineEditor::Outcome::typing &&
                                 editor_.line().size() < line_size && screen_.keeps_off_screen());
      if (editor_.measure_due()) {
        answer();
      }
      if (got == LineEditor::Outcome::line) {
        const std::string handed(editor_.line());
        shown_ += without_blanks(handed);
        editor_.next_line();
        if (handed.ends_with('\n')) {
          const bool wide = columns_ > 1;  // no terminal one column wide draws a wide character
          game_writes(!wide                             ? "7\n"
                      : setup_.charset == Charset::utf8 ? "\xe5\xa4\xa7\n"
                                                        : "\xb4\xf3\n");
        } else {
          row_goes_on(handed);
        }
      } else if (got == LineEditor::Outcome::end_of_input) {
        game_writes("\n");
      }
    }
    return check();
  }

  // The window takes a new width.
  bool resize(std::size_t columns) {
    // Where the editor cannot know the line's rows, it draws all of the line
    // again, the part in a history too.
    drawn_twice_ = drawn_twice_ || !editor_.rows_known();
    screen_.resize(columns, setup_.rows, setup_.reflows);
    std::string echo;
    editor_.resize(columns, setup_.rows,
                   setup_.answers ? std::optional(LineEditor::ScreenPosition{
                                        screen_.cursor_row(), screen_.cursor_column()})
                                  : std::nullopt,
                   !setup_.reflows               ? LineEditor::OnNewWidth::keeps_rows
                   : setup_.cursor_to_line_start ? LineEditor::OnNewWidth::rewraps_to_line_start
                                                 : LineEditor::OnNewWidth::rewraps,
                   echo);
    screen_.show(echo);
    columns_ = columns;
    fresh_row_ = fresh_screen();
    fresh_row_.show(row_);
    fresh_line_.reset();
    if (editor_.measure_due()) {
      answer();
    }
    return check();
  }

  [[nodiscard]] const std::string& fault() const { return fault_; }
  [[nodiscard]] std::string_view line() const { return editor_.line(); }

  // The terminal answers where its cursor stands, if it does.
  void answer() {
    editor_.measured(setup_.answers ? std::optional(LineEditor::ScreenPosition{
                                          screen_.cursor_row(), screen_.cursor_column()})
                                    : std::nullopt);
  }
  [[nodiscard]] bool row_too_long() const {
    return row_.size() + editor_.line().size() > LineEditor::max_row;
  }

 private:
  static std::vector<ModelScreen::Shape> shapes(const Setup& setup) {
    // The digits of the game's texts, then the characters typed, as this terminal draws them.
    std::vector<ModelScreen::Shape> shapes{{"0", 1}, {"2", 1}, {"3", 1}, {"4", 1},
                                           {"5", 1}, {"6", 1}, {"8", 1}, {"9", 1}};
    const std::vector<Character>& typed = characters(setup.charset);
    std::transform(typed.begin(), typed.end(), std::back_inserter(shapes),
                   [&setup](const Character& c) -> ModelScreen::Shape {
                     return {c.bytes, setup.disagrees ? c.other_width : c.unicode_width};
                   });
    return shapes;
  }

  // A screen of this terminal's kind, as it shows text written on it afresh.
  [[nodiscard]] ModelScreen fresh_screen() const {
    ModelScreen fresh(shapes(setup_), columns_);
    if (setup_.st) {
      fresh.act_as_st();
    }
    return fresh;
  }

  // Whether the screen shows what a fresh one does. st loses a zero-width
  // character it keeps in the cell after its character when that cell is
  // written over, as the next character does: there, such characters may be
  // missing, but never more of them than a fresh screen shows.
  [[nodiscard]] bool alike(const std::string& shown, const std::string& expected) const {
    if (!setup_.st) {
      return shown == expected;
    }
    std::size_t shown_marks = 0;
    std::size_t expected_marks = 0;
    const auto without_marks = [this](const std::string& text, std::size_t& marks) {
      std::string kept = text;
      for (const Character& c : characters(setup_.charset)) {
        if (c.unicode_width != 0) {
          continue;
        }
        for (std::size_t at = kept.find(c.bytes); at != std::string::npos;
             at = kept.find(c.bytes)) {
          kept.erase(at, c.bytes.size());
          ++marks;
        }
      }
      return kept;
    };
    return without_marks(shown, shown_marks) == without_marks(expected, expected_marks) &&
           shown_marks <= expected_marks;
  }

  // The row the line is on goes on with `text`; a row starts afresh where it
  // is empty. A fresh screen shows it as it grows, so that each check shows
  // only the line on it.
  void row_goes_on(std::string_view text) {
    if (row_.empty()) {
      fresh_row_ = fresh_screen();
    }
    row_ += text;
    fresh_row_.show(text);
    fresh_line_.reset();
  }

  // The rows from the one the line's row starts on, as a fresh screen shows
  // them, against those of the screen, as many as it still shows; and the
  // cursor's column.
  bool check() {
    if (!screen_.fault().empty()) {
      fault_ = screen_.fault();
      return false;
    }
    if (!editor_.kept_positions_hold()) {
      fault_ = "the editor's kept positions are not where its glyphs put them";
      return false;
    }
    // The line as it grows is shown on a copy of the row's fresh screen key by
    // key; anything else, an erase, shows it anew.
    const std::string_view typed = editor_.line();
    if (!fresh_line_ || !typed.starts_with(*fresh_line_)) {
      fresh_ = fresh_row_;
      fresh_line_ = "";
    }
    fresh_.show(typed.substr(fresh_line_->size()));
    fresh_line_ = typed;
    const ModelScreen& fresh = fresh_;
    const std::size_t rows = std::min(fresh.cursor_row(), screen_.cursor_row());
    const std::string expected = fresh.text(fresh.cursor_row() - rows);
    const std::string shown = screen_.text(screen_.cursor_row() - rows);
    if (!alike(shown, expected) || fresh.cursor_column() != screen_.cursor_column()) {
      fault_ = "the screen shows \"" + shown + "\" with the cursor on column " +
               std::to_string(screen_.cursor_column()) + ", not \"" + expected + "\" and " +
               std::to_string(fresh.cursor_column());
      return false;
    }
    // A screen that reflows all it keeps (none scrolled away, or in a history
    // that reflows with the screen) loses no cell to a new width: it keeps
    // what it was shown, nothing twice, as a later width would show it. (How
    // much of the line went into such a history, only the cursor's row tells.)
    const bool reflows_all = setup_.keeps_cursor_row ? setup_.answers : setup_.rows == 0;
    if (setup_.reflows && reflows_all && !erased_off_screen_ && !drawn_twice_) {
      const std::string all = shown_ + without_blanks(editor_.line());
      const std::string kept = without_blanks(screen_.kept_text());
      if (kept != all) {
        const auto tail = [](const std::string& text) {
          return std::to_string(text.size()) + " bytes ending \"" +
                 text.substr(text.size() - std::min<std::size_t>(text.size(), 40)) + "\"";
        };
        fault_ = "the terminal keeps " + tail(kept) + ", not " + tail(all);
        return false;
      }
    }
    return true;
  }

  Setup setup_;
  EditingKeys keys_ = keys(setup_.remapped);
  LineEditor editor_;
  ModelScreen screen_;
  std::size_t columns_ = setup_.columns;
  std::string row_;                         // the text of the row the line is on, before the line
  ModelScreen fresh_row_ = fresh_screen();  // a fresh screen that shows row_
  ModelScreen fresh_ = fresh_row_;          // and the line after it
  std::optional<std::string> fresh_line_;   // the line fresh_ shows, if it is up to date
  std::string shown_;  // all the game wrote and the lines it read, without blanks
  bool erased_off_screen_ = false;
  bool drawn_twice_ = false;
  std::string fault_;
};

// Plays a trial from `bytes`; the fault and the keys that led to it, or
// nothing if the screen was right throughout.
inline std::string play(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0U;
  };
  Setup setup;
  const unsigned flags = byte(0);
  setup.charset = (flags & 1U) != 0 ? Charset::gbk : Charset::utf8;
  setup.answers = (flags & 2U) != 0;
  setup.columns = 1 + byte(1) % 200;
  // Else no screen could be right: a terminal that does not answer, or one
  // too narrow for its answer to tell a narrow character from a wide one
  // that went to the next row: on three columns, a wide character after
  // them goes to the next row either way, and the cursor's column still
  // cannot tell.
  setup.disagrees = setup.answers && (flags & 4U) != 0 && setup.columns > 3;
  setup.reflows = (flags & 8U) != 0;
  setup.remapped = (flags & 16U) != 0;
  setup.rows = (flags & 32U) != 0 ? 2 + (flags >> 6U) * 3 : 0;
  setup.keeps_cursor_row = (byte(2) & 1U) != 0;
  // (Where such a terminal does not say where its cursor stands, nothing can
  // tell where the line starts; where the line is taller than the screen, the
  // model cannot tell where such a terminal puts its cursor.)
  setup.cursor_to_line_start =
      setup.answers && !setup.keeps_cursor_row && setup.rows == 0 && (byte(2) & 2U) != 0;
  setup.st = !setup.reflows && !setup.keeps_cursor_row && (byte(2) & 8U) != 0;
  Trial trial(setup);
  const EditingKeys& keys = trial.editing_keys();
  const std::vector<Character>& typed = characters(setup.charset);
  std::string log;
  std::size_t columns = setup.columns;
  for (std::size_t at = 3; at < bytes.size() && at < 3 + 400; at += 2) {
    const unsigned op = byte(at);
    const unsigned arg = byte(at + 1);
    std::string keys_typed;
    bool ok = true;
    switch (op % 12) {
      case 0:
      case 1:
      case 2:
      case 3:
        // A terminal one column wide draws no wide character.
        keys_typed = columns > 1 || typed.at(arg % typed.size()).unicode_width < 2
                         ? typed.at(arg % typed.size()).bytes
                         : "1";
        break;
      case 4:
        keys_typed = std::string(1, static_cast<char>(arg % 2 == 0 ? keys.erase : '\b'));
        break;
      case 5:
        keys_typed = std::string(1, static_cast<char>(keys.kill));
        break;
      case 6:
        keys_typed = std::string(1, static_cast<char>(keys.word_erase));
        break;
      case 7:
        keys_typed = "\r";
        break;
      case 8:
        keys_typed = std::string(1, static_cast<char>(keys.end_of_file));
        break;
      case 9:
        keys_typed =
            std::string(std::size_t{arg} * 8U, '1');  // a paste, past the line's bound at most
        break;
      case 10:
        if (trial.line().empty()) {
          log += "|game writes " + std::to_string(std::size_t{arg} * 20U) + " digits";
          trial.game_writes(std::string(std::size_t{arg} * 20U, '9'));
        }
        break;
      default:
        // Past what the editor keeps of a row, it shows the row again from a
        // row's start of the old width: right, but not as a fresh screen.
        if (!trial.row_too_long()) {
          columns = setup.disagrees ? 4 + arg % 197 : 2 + arg % 199;
          log += "|resized to " + std::to_string(columns);
          ok = trial.resize(columns);
        }
        break;
    }
    log += keys_typed.size() > 16 ? "|paste of " + std::to_string(keys_typed.size())
                                  : "|" + keys_typed;
    if (!ok || !trial.type(keys_typed)) {
      return trial.fault() + "\n  flags " + std::to_string(flags) + ", " +
             std::to_string(setup.columns) + " columns: " + log;
    }
  }
  return {};
}

}  // namespace guess::trial
