#include "line_editor.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <string>

// What the editor writes besides the line's characters, all of it known to
// every terminal it edits on (VT100's and ECMA-48's, xterm's and the Linux
// console's alike): BS, CR and LF; CUU (ESC [ n A) and CUF (ESC [ n C), which
// stop at the screen's edges; EL (ESC [ K) and ED (ESC [ J) from the cursor,
// never the whole screen; and, to ask where the cursor stands, CPR (ESC [ 6 n)
// fenced by DA (ESC [ c), which the terminal side writes. On TERM=dumb only
// BS, the blank, CR and LF.
namespace guess {
namespace {

constexpr unsigned char backspace = 0x08;  // Ctrl-H, which erases whatever the settings say
constexpr unsigned char escape = 0x1B;
constexpr unsigned char del = 0x7F;

bool in(unsigned char byte, unsigned char first, unsigned char last) {
  return byte >= first && byte <= last;
}

// Takes cells off the screen's row: back over them, blank them, back again.
void back_over(std::size_t cells, std::string& echo) {
  echo.append(cells, '\b');
  echo.append(cells, ' ');
  echo.append(cells, '\b');
}

void append_number(std::size_t number, std::string& echo) { echo += std::to_string(number); }

void clear_to_row_end(std::string& echo) { echo += "\x1b[K"; }
void clear_to_screen_end(std::string& echo) { echo += "\x1b[J"; }

void move_up(std::size_t rows, std::string& echo) {
  if (rows > 0) {
    echo += "\x1b[";
    append_number(rows, echo);
    echo += 'A';
  }
}

void move_right(std::size_t columns, std::string& echo) {
  if (columns > 0) {
    echo += "\x1b[";
    append_number(columns, echo);
    echo += 'C';
  }
}

// From a row's start: clears the row from its second cell, and the screen
// below it, and goes back to the row's start.
void clear_past_first_cell(std::string& echo) { echo += "\x1b[C\x1b[J\r"; }

// Clears the cursor's row from `column`, and the screen below it. From the
// row's start, the row and those below are cleared apart: a screen cleared
// from its top left corner goes into tmux's history whole, where the line's
// rows would then show twice, and a new width reflows them back on screen.
void clear_from(std::size_t column, std::string& echo) {
  if (column == 0) {
    echo += '\r';
    clear_to_row_end(echo);
    clear_past_first_cell(echo);
    return;
  }
  echo += '\r';
  move_right(column, echo);
  clear_to_screen_end(echo);
}

// In a debug build (GUESS_CHECK_KEPT_POSITIONS), checks as the editor returns
// from a call that the positions it keeps are where the row's glyphs put them.
// An answer moves only the cursor, which is checked from the line's start.
// (The trial checks both after every key: here, a paste's every byte would
// cost a walk.)
class KeptPositionsCheck {
 public:
  enum class Of : std::uint8_t { cursor, all };
  KeptPositionsCheck(const LineEditor& editor, Of what) : editor_(editor), what_(what) {}
  KeptPositionsCheck(const KeptPositionsCheck&) = delete;
  KeptPositionsCheck& operator=(const KeptPositionsCheck&) = delete;
  KeptPositionsCheck(KeptPositionsCheck&&) = delete;
  KeptPositionsCheck& operator=(KeptPositionsCheck&&) = delete;
  ~KeptPositionsCheck() {
#ifdef GUESS_CHECK_KEPT_POSITIONS
    assert(what_ == Of::cursor ? editor_.kept_cursor_holds() : editor_.kept_positions_hold());
#endif
  }

 private:
  [[maybe_unused]] const LineEditor& editor_;  // read by the assert alone
  [[maybe_unused]] Of what_;
};

// `count` less `taken`, or none where that is more.
std::size_t less(std::size_t count, std::size_t taken) { return count - std::min(count, taken); }

}  // namespace

LineEditor::Outcome LineEditor::take(char key, std::string& echo) {
  const auto byte = static_cast<unsigned char>(key);
  if (escape_ != Escape::none && skip_escape_sequence(byte)) {
    return Outcome::typing;
  }
  if (partial_needed_ != 0) {
    if (continue_character(byte, echo)) {
      return Outcome::typing;
    }
    // A broken character is dropped, neither shown nor read; the byte that
    // broke it counts as a key of its own.
    partial_size_ = partial_needed_ = 0;
  }

  if (byte == keys_.end_of_file) {
    return size_ == line_start_ ? Outcome::end_of_input
                                : Outcome::line;  // a typed line goes as it is
  }
  if (byte == '\n' || byte == '\r') {
    *(bytes_.data() + size_++) = '\n';
    echo += '\n';
    return Outcome::line;
  }
  if (byte == keys_.erase || byte == backspace) {
    erase_last(echo);
  } else if (byte == keys_.kill) {
    erase_all(echo);
  } else if (byte == keys_.word_erase) {
    erase_word(echo);
  } else if (byte == escape) {
    escape_ = Escape::started;
  } else if (byte < ' ' || byte == del) {
    // Any other control character: nothing on the line, nothing on the screen.
  } else if (byte < 0x80) {
    add({.glyph = Glyph::of(1, 1, byte, byte == ' '), .sure = true}, {&key, 1}, echo);
  } else {
    // The first byte of a multibyte character; a byte that starts none is dropped.
    const std::size_t needed = charset_ == Charset::utf8 ? (in(byte, 0xC2, 0xDF)   ? 2
                                                            : in(byte, 0xE0, 0xEF) ? 3
                                                            : in(byte, 0xF0, 0xF4) ? 4
                                                                                   : 0)
                                                         : (in(byte, 0x81, 0xFE) ? 2 : 0);
    if (needed != 0) {
      partial_.front() = key;
      partial_size_ = 1;
      partial_needed_ = needed;
    }
  }
  return Outcome::typing;
}

// Keys such as the arrows, Home, End and the function keys send ESC [ … or
// ESC O x: taken whole and dropped. True when `byte` belonged to one.
bool LineEditor::skip_escape_sequence(unsigned char byte) {
  switch (escape_) {
    case Escape::started:
      if (byte == '[' || byte == 'O') {
        escape_ = byte == '[' ? Escape::control_sequence : Escape::single_shift;
        return true;
      }
      break;  // the Escape key alone, then a key of its own
    case Escape::control_sequence:
      if (in(byte, 0x20, 0x3F)) {  // parameters and intermediates
        return true;
      }
      if (in(byte, 0x40, 0x7E)) {  // the final byte
        escape_ = Escape::none;
        return true;
      }
      break;
    case Escape::single_shift:
      if (in(byte, 0x40, 0x7E)) {
        escape_ = Escape::none;
        return true;
      }
      break;
    case Escape::none:
      break;
  }
  escape_ = Escape::none;
  return false;
}

// Adds a byte to the multibyte character under way; false if it cannot
// continue it.
bool LineEditor::continue_character(unsigned char byte, std::string& echo) {
  bool continues = false;
  if (charset_ == Charset::utf8) {
    continues = in(byte, 0x80, 0xBF);
  } else if (partial_size_ == 1) {
    // GBK's second byte; or GB18030's, a digit, for a character of four bytes.
    continues = in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFE) || in(byte, '0', '9');
    if (in(byte, '0', '9')) {
      partial_needed_ = 4;
    }
  } else {
    continues = partial_size_ == 2 ? in(byte, 0x81, 0xFE) : in(byte, '0', '9');
  }
  if (!continues) {
    return false;
  }
  *(partial_.data() + partial_size_++) = static_cast<char>(byte);
  if (partial_size_ == partial_needed_) {
    const std::string_view bytes{partial_.data(), partial_size_};
    if (const std::optional<Character> character = decode(bytes)) {
      add(*character, bytes, echo);
    }
    partial_size_ = partial_needed_ = 0;
  }
  return true;
}

namespace {

// Whether the three bytes of UTF-8 that start `bytes` are a Chinese character
// or a full-width form, the game's own texts among them: two cells, sure, no
// emoji, known without a look into Unicode's data.
// The code point of the three bytes of UTF-8 that start `bytes`.
std::int32_t code_of_three(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  return static_cast<std::int32_t>((byte(0) & 0x0FU) << 12U | (byte(1) & 0x3FU) << 6U |
                                   (byte(2) & 0x3FU));
}

bool wide_and_sure(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const std::int32_t code = code_of_three(bytes);
  const bool ideograph = code >= 0x4E00 && code <= 0x9FFF;
  const bool full_width = code >= 0xFF01 && code <= 0xFF60;
  const bool symbol = code >= 0x3001 && code <= 0x303E && code != 0x3030 && code != 0x303D;
  return byte(0) >= 0xE3 && (ideograph || full_width || symbol);
}

}  // namespace

// What the screen shows for the whole character `bytes`, or nothing for one
// that is dropped: a control character, an overlong form, a surrogate.
std::optional<LineEditor::Character> LineEditor::decode(std::string_view bytes) const {
  const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (charset_ == Charset::gbk) {
    if (bytes.size() == 4) {
      // GB18030's four bytes count on from 81 30 81 30, which is U+0080: the
      // first 32 are the C1 controls, which a terminal may act on.
      const unsigned index = (byte(2) - 0x81U) * 10U + (byte(3) - 0x30U);
      if (byte(0) == 0x81 && byte(1) == 0x30 && index < 0x20) {
        return std::nullopt;
      }
      const auto four =
          static_cast<std::int32_t>(((byte(0) - 0x81U) * 10U + (byte(1) - 0x30U)) * 1260U + index);
      return Character{.glyph = Glyph::of(4, 2, -0x1000000 - four, false), .sure = false};
    }
    // Two cells for every GBK character; a GBK terminal may draw those of the
    // symbol rows (… — · “ α ①, the box drawing) in one, as Unicode's
    // ambiguous width lets it. Full-width digits and letters are sure.
    const unsigned char lead = byte(0);
    const bool ideographic_space = lead == 0xA1 && byte(1) == 0xA1;
    const bool sure = lead < 0xA1 || lead > 0xA9 || lead == 0xA3 || ideographic_space;
    return Character{.glyph = Glyph::of(2, 2, -static_cast<std::int32_t>(lead << 8U | byte(1)),
                                        ideographic_space),
                     .sure = sure};
  }
  if (bytes.size() == 3 && wide_and_sure(bytes)) {
    return Character{.glyph = Glyph::of(3, 2, code_of_three(bytes), false), .sure = true};
  }
  const auto size = static_cast<utf8proc_ssize_t>(bytes.size());
  utf8proc_int32_t code = -1;
  if (utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()), size, &code) !=
          size ||
      code < 0 || utf8proc_category(code) == UTF8PROC_CATEGORY_CC) {
    return std::nullopt;
  }
  const auto bound = static_cast<int>(utf8proc_get_property(code)->boundclass);
  const bool pictographic =
      bound == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || bound == UTF8PROC_BOUNDCLASS_E_ZWG;
  const int width = utf8proc_charwidth(code);
  // Sure: the wide characters of the East Asian scripts that every terminal
  // has drawn in two cells for decades. Not: any character a cell wide (a
  // terminal may draw Unicode's ambiguous ones, Latin's, Greek's and
  // Cyrillic's among them, in two), marks and joiners, emoji, characters not
  // yet assigned, and those of the planes past the first two.
  const bool east_asian =
      (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
      (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
      (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x2FFFD);
  const bool sure =
      width == 2 && east_asian && !pictographic && utf8proc_category(code) != UTF8PROC_CATEGORY_CN;
  constexpr utf8proc_int32_t ideographic_space = 0x3000;
  return Character{
      .glyph = Glyph::of(static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(width),
                         code, code == ideographic_space),
      .sure = sure};
}

void LineEditor::add(Character character, std::string_view bytes, std::string& echo) {
  if (size_ - line_start_ + bytes.size() > max_line) {
    return;  // the line is full: the key is refused
  }
  Glyph glyph = character.glyph;
  bool sure = character.sure;
  if (glyph_count_ == line_glyph_) {
    if (glyph.width == 0) {
      return;  // a mark with no character of the line to be drawn on
    }
    glyph.starts = true;
  } else if (charset_ == Charset::utf8) {
    // Whether it starts what the screen shows as one character, or goes with
    // the one before (a mark, a joiner and the emoji after it, a flag's second
    // letter), as Unicode's rules for clusters say, from where the rules
    // stood after the character before.
    const Glyph& before = *(glyphs_.data() + glyph_count_ - 1);
    glyph.state = before.state;
    glyph.starts = utf8proc_grapheme_break_stateful(before.code, glyph.code, &glyph.state);
    if (!glyph.starts) {
      glyph.blank = before.blank;  // a part of the one before
    }
  }
  // A character the terminal has drawn before, alone, it draws as wide again.
  // (What goes with the one before, a selector or a skin tone, it may draw
  // otherwise after another.)
  if (const std::optional<std::uint8_t> width =
          glyph.starts && !sure ? learned(glyph.code) : std::nullopt) {
    glyph.width = *width;
    sure = true;
  }
  const Cursor before = at_;
  append(glyph, bytes);
  echo += bytes;
  moved_to(step(at_, glyph.width));
  // The character after one whose width the answer could not tell is
  // measured too: where it lands tells.
  const bool after_unsure = unsure_.count != 0 && unsure_.glyph + 2 == glyph_count_;
  if (ask_ && (!sure || after_unsure)) {
    measure_due_ = true;
    before_measure_ = before;
    sure_ = sure;
  }
  if (!after_unsure) {
    unsure_.count = 0;
  }
}

void LineEditor::append(Glyph glyph, std::string_view bytes) {
  std::memcpy(bytes_.data() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  *(glyphs_.data() + glyph_count_++) = glyph;
}

// The widths a character may have been drawn at, Unicode's first.
std::size_t LineEditor::candidates(const Glyph& glyph, bool sure,
                                   std::array<std::uint8_t, 4>& widths) {
  widths = {glyph.width, 1, 2, 0};
  if (sure) {
    return 1;
  }
  std::size_t count = 1;
  for (std::size_t i = 1; i < widths.size(); ++i) {
    if (widths.at(i) != glyph.width) {
      widths.at(count++) = widths.at(i);
    }
  }
  return count;
}

void LineEditor::measured(std::optional<ScreenPosition> cursor) {
  const KeptPositionsCheck check{*this, KeptPositionsCheck::Of::cursor};
  if (measure_due_) {
    measure_due_ = false;
    measured_width(cursor ? std::optional(cursor->column) : std::nullopt);
  }
  // Any answer may tell a width that was a guess, where only one of its
  // widths puts the cursor on the column the terminal says (as after the
  // line is drawn again at a new width).
  if (cursor && guessed_.count != 0 && columns_ != 0) {
    const Glyph& guessed = *(glyphs_.data() + guessed_.glyph);
    tell_widths(cursor->column);
    if (guessed_.count == 0 && guessed.starts) {
      learn(guessed.code, guessed.width);
    }
    // Where the answer did not tell, the widths that fit it first stand.
    origin_ = position(line_glyph_);
    at_ = position(glyph_count_);
  }
  // Any answer tells on which row of the screen the cursor now stands, where a
  // width the answer told may have moved it.
  row_due_ = false;
  if (cursor) {
    screen_row_ = ScreenRow{cursor->row, at_.row};
  }
}

// Whether the terminal's cursor on `column` tells the widths no answer told
// yet (one unsure, one guessed): a width is told where every way of giving
// each its widths that puts the cursor there gives it the same. Each takes
// the width of the first such way, or keeps its own; one told is no longer
// unsure or guessed.
void LineEditor::tell_widths(std::size_t column) {
  struct Open {
    std::size_t glyph = 0;
    const std::array<std::uint8_t, 4>* widths = nullptr;
    std::size_t* count = nullptr;  // unsure_'s or guessed_'s, 0 once told
    std::uint8_t fitting_width = 0;
    bool told = true;
  };
  std::array<Open, 2> open{};
  std::size_t opened = 0;
  if (unsure_.count != 0) {
    open.at(opened++) = {unsure_.glyph, &unsure_.widths, &unsure_.count};
  }
  if (guessed_.count != 0 && (opened == 0 || guessed_.glyph != unsure_.glyph)) {
    open.at(opened++) = {guessed_.glyph, &guessed_.widths, &guessed_.count};
  }
  const auto width_of = [this](const Open& o) -> std::uint8_t& {
    return (glyphs_.data() + o.glyph)->width;
  };
  const std::size_t second_count = opened > 1 ? *open.at(1).count : 1;
  std::size_t fitting = 0;
  for (std::size_t i = 0; opened != 0 && i < *open.at(0).count; ++i) {
    width_of(open.at(0)) = open.at(0).widths->at(i);
    for (std::size_t j = 0; j < second_count; ++j) {
      if (opened > 1) {
        width_of(open.at(1)) = open.at(1).widths->at(j);
      }
      if (position(glyph_count_).column != column) {
        continue;
      }
      for (std::size_t k = 0; k < opened; ++k) {
        Open& o = open.at(k);
        o.told = o.told && (fitting == 0 || o.fitting_width == width_of(o));
        o.fitting_width = fitting == 0 ? width_of(o) : o.fitting_width;
      }
      ++fitting;
    }
  }
  for (std::size_t k = 0; k < opened; ++k) {
    Open& o = open.at(k);
    width_of(o) = fitting != 0 ? o.fitting_width : o.widths->front();
    if (fitting != 0 && o.told) {
      *o.count = 0;
    }
  }
}

// Where the cursor stands on the screen now, from the last answer: none if
// there was none for this row model, or the cursor went above the screen.
std::optional<std::size_t> LineEditor::cursor_screen_row() const {
  if (!screen_row_ || screen_row_->screen + at_.row < screen_row_->row) {
    return std::nullopt;
  }
  const std::size_t row = screen_row_->screen + at_.row - screen_row_->row;
  return rows_ != 0 ? std::min(row, rows_ - 1) : row;  // the screen scrolled
}

// The character before the one measured, where the answer for it could not
// tell its width (it is the one just before, on a row's last column), with
// the widths it may have and where the one measured starts for each.
LineEditor::Before LineEditor::unsure_before() const {
  Before before{.glyph = unsure_.glyph, .widths = unsure_.widths, .count = unsure_.count};
  for (std::size_t b = 0; b < before.count; ++b) {
    before.starts.at(b) = step(unsure_.before, before.widths.at(b));
  }
  return before;
}

// The same for a character earlier on the row whose width is a guess.
LineEditor::Before LineEditor::guessed_before() const {
  Before before{
      .glyph = guessed_.glyph, .widths = guessed_.widths, .count = guessed_.count, .guessed = true};
  const Cursor from = position(guessed_.glyph);
  for (std::size_t b = 0; b < before.count; ++b) {
    before.starts.at(b) =
        laid_out(step(from, before.widths.at(b)), guessed_.glyph + 1, glyph_count_ - 1);
  }
  return before;
}

// None: the one measured starts where the cursor stood before it.
LineEditor::Before LineEditor::nothing_open_before() const {
  Before before;
  before.starts.front() = before_measure_;
  return before;
}

void LineEditor::measured_width(std::optional<std::size_t> column) {
  const bool after_unsure = unsure_.count != 0 && unsure_.glyph + 2 == glyph_count_;
  if (!column || glyph_count_ == 0) {
    unsure_.count = 0;
    return;
  }
  Glyph& last = *(glyphs_.data() + glyph_count_ - 1);
  std::array<std::uint8_t, 4> widths{};
  const std::size_t count = candidates(last, sure_, widths);
  // Where this character ends at its w-th width, after the one before took
  // its b-th, if that is on the column the terminal says. The same character,
  // drawn alone twice, takes the same cells twice.
  const auto fits = [&](const Before& before, std::size_t b,
                        std::size_t w) -> std::optional<Cursor> {
    const Glyph& other = *(glyphs_.data() + before.glyph.value_or(0));
    const bool same_character =
        before.glyph && other.starts && last.starts && other.code == last.code;
    const Cursor at = step(before.starts.at(b), widths.at(w));
    if (at.column != *column || (same_character && widths.at(w) != before.widths.at(b))) {
      return std::nullopt;
    }
    return at;
  };
  // The widths of the one before that some width of this one fits with.
  const auto before_fitting = [&](const Before& before) {
    std::array<std::uint8_t, 4> fitting{};
    std::size_t fitting_count = 0;
    for (std::size_t b = 0; b < before.count; ++b) {
      for (std::size_t w = 0; w < count; ++w) {
        if (fits(before, b, w)) {
          fitting.at(fitting_count++) = before.widths.at(b);
          break;
        }
      }
    }
    return std::pair{fitting, fitting_count};
  };
  // The one before, whose width this answer may tell too: the one just
  // before, if the answer for it could not tell, or else one whose width is a
  // guess, where the same character drawn again may tell it. A guess is told
  // only where the answer leaves it one width; else it stays a guess, and
  // this character is measured by itself.
  Before before = after_unsure ? unsure_before() : nothing_open_before();
  if (!after_unsure && guessed_.count != 0 && guessed_.glyph + 1 < glyph_count_) {
    const Before guessed = guessed_before();
    if (before_fitting(guessed).second <= 1) {
      before = guessed;
    }
  }
  std::optional<Cursor> found;
  std::uint8_t found_before = 0;
  Unsure unsure;
  // A width of 0 that Unicode's data does not give is the least likely: it is
  // taken only where no other width fits, whatever the one before.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (std::size_t b = 0; b < before.count && !found; ++b) {
      for (std::size_t w = 0; w < count; ++w) {
        if (pass == 0 && w > 0 && widths.at(w) == 0) {
          continue;
        }
        const std::optional<Cursor> fitting = fits(before, b, w);
        if (!fitting) {
          continue;
        }
        const Cursor at = *fitting;
        if (!found) {
          found = at;
          found_before = before.widths.at(b);
          unsure.before = before.starts.at(b);
        } else if (*found == at) {
          continue;  // alike for what follows (both on the column answered)
        }
        unsure.widths.at(unsure.count++) = widths.at(w);
      }
    }
  }
  unsure_.count = 0;
  if (!found) {
    return;
  }
  // What the answer tells for sure, to be kept for the same character later:
  // a width that every way of reaching the column has.
  bool last_told = true;
  for (std::size_t b = 0; b < before.count; ++b) {
    for (std::size_t w = 0; w < count; ++w) {
      last_told = last_told && (!fits(before, b, w) || widths.at(w) == unsure.widths.front());
    }
  }
  if (before.glyph) {
    Glyph& glyph = *(glyphs_.data() + *before.glyph);
    glyph.width = found_before;
    const auto [fitting, fitting_count] = before_fitting(before);
    if (fitting_count == 1) {
      guessed_.count = before.guessed ? 0 : guessed_.count;
      if (glyph.starts) {
        learn(glyph.code, found_before);
      }
    } else {
      // Still a guess, the width taken first; the answer after the next
      // character, or a new width, may tell.
      guessed_ = {*before.glyph, {found_before}, 1};
      for (std::size_t f = 0; f < fitting_count; ++f) {
        if (fitting.at(f) != found_before) {
          guessed_.widths.at(guessed_.count++) = fitting.at(f);
        }
      }
    }
  }
  last.width = unsure.widths.front();
  at_ = *found;
  if (glyph_count_ - 1 < line_glyph_ || (before.glyph && *before.glyph < line_glyph_)) {
    // A width told ends a line handed over with the end-of-file key, after
    // which this line starts.
    origin_ = position(line_glyph_);
  }
  if (unsure.count > 1) {
    unsure.glyph = glyph_count_ - 1;
    unsure_ = unsure;
  } else if (!sure_ && last.starts && last_told) {
    learn(last.code, last.width);
  }
}

std::optional<std::uint8_t> LineEditor::learned(std::int32_t code) const {
  const auto* const end = learned_.begin() + learned_count_;
  const auto* const found =
      std::find_if(learned_.begin(), end, [code](const Learned& l) { return l.code == code; });
  return found == end ? std::nullopt : std::optional(found->width);
}

void LineEditor::learn(std::int32_t code, std::uint8_t width) {
  if (learned_count_ == learned_.size() || learned(code)) {
    return;
  }
  *(learned_.data() + learned_count_++) = {code, width};
  if (guessed_.count != 0 && (glyphs_.data() + guessed_.glyph)->code == code) {
    guessed_.count = 0;  // told now, as below
  }
  // The same character earlier on the row, where an answer could not tell its
  // width (on a row's last column), is as wide: it left the cursor where
  // either width would, so nothing after it moves.
  bool before_the_line = false;
  for (std::size_t index = 0; index < glyph_count_; ++index) {
    Glyph& glyph = *(glyphs_.data() + index);
    if (glyph.starts && glyph.code == code && glyph.width != width) {
      glyph.width = width;
      before_the_line = before_the_line || index < line_glyph_;
    }
  }
  if (before_the_line) {
    origin_ = position(line_glyph_);
  }
}

// Where the cursor stands after `at` and a character `width` cells wide: after
// the last column, or where a wide character does not fit, the terminal goes
// on at the start of the next row; on the last column, it keeps the cursor
// there with the wrap ahead.
LineEditor::Cursor LineEditor::step(Cursor at, std::size_t width) const {
  if (width == 0) {
    return at;
  }
  if (columns_ == 0) {
    at.column += width;
    return at;
  }
  if (at.wrap_pending || at.column + width > columns_) {
    at = {at.row + 1, 0, false};
  }
  at.column += width;
  if (at.column >= columns_) {
    at.column = columns_ - 1;
    at.wrap_pending = true;
  }
  return at;
}

// Where the cursor stands after the glyphs from `first` up to `last`, laid
// out from `from`.
LineEditor::Cursor LineEditor::laid_out(Cursor from, std::size_t first, std::size_t last) const {
  for (std::size_t index = first; index < last; ++index) {
    from = step(from, (glyphs_.data() + index)->width);
  }
  return from;
}

bool LineEditor::kept_positions_hold() const {
  return origin_ == position(line_glyph_) && at_ == position(glyph_count_);
}

bool LineEditor::kept_cursor_holds() const { return at_ == position_in_line(glyph_count_); }

// Where the first glyph drawn on `row` or below it starts in the row's bytes:
// one the terminal drew in cells of its own, even a modifier that it did not
// draw on the character before.
std::size_t LineEditor::first_byte_on_row(std::size_t row) const {
  Cursor at = head_;
  std::size_t offset = 0;
  for (std::size_t index = 0; index < glyph_count_; ++index) {
    const Glyph& glyph = *(glyphs_.data() + index);
    if (glyph.width != 0) {
      const Cursor next = step(at, glyph.width);
      if (next.row >= row) {
        break;
      }
      at = next;
    }
    offset += glyph.bytes;
  }
  return offset;
}

void LineEditor::moved_to(Cursor at) {
  row_due_ = row_due_ || (ask_ && at.row != at_.row);
  at_ = at;
  if (rows_ != 0 && at.row >= top_ + rows_) {
    top_ = at.row + 1 - rows_;  // the screen scrolled
  }
}

// The last character, with the marks and modifiers drawn on it.
void LineEditor::erase_last(std::string& echo) {
  std::size_t keep = glyph_count_;
  while (keep > line_glyph_ && !(glyphs_.data() + --keep)->starts) {
  }
  erase(keep, echo);
}

// The blanks at the end of the line, then the word before them.
void LineEditor::erase_word(std::string& echo) {
  std::size_t keep = glyph_count_;
  for (const bool blank : {true, false}) {
    while (keep > line_glyph_ && (glyphs_.data() + keep - 1)->blank == blank) {
      --keep;
    }
  }
  while (keep > line_glyph_ && keep < glyph_count_ && !(glyphs_.data() + keep)->starts) {
    --keep;
  }
  erase(keep, echo);
}

void LineEditor::erase_all(std::string& echo) { erase(line_glyph_, echo); }

// From the start of the screen's row that the row's first row on the screen
// stands on: clears the screen from there and draws the row again, from
// where it starts, or from the screen's top.
void LineEditor::draw_from_top(std::string& echo) const {
  const std::size_t from = first_byte_on_row(top_);
  if (top_ != 0 && from != size_) {
    // The screen's top row goes on from the history's last: its first cell
    // is written over, not cleared, as clearing it would end the row above,
    // and a later width would no longer join the two.
    echo += '\r';
    clear_past_first_cell(echo);
  } else {
    clear_from(top_ == 0 ? head_.column : 0, echo);
  }
  echo.append(bytes_.data() + from, size_ - from);
}

// Takes the glyphs past the first `keep` off the line and off the screen.
// Within a row, by backspaces, which any terminal knows; across rows, where a
// backspace does not go back up, by moving the cursor to where the line now
// ends and clearing the screen from there.
void LineEditor::erase(std::size_t keep, std::string& echo) {
  // A width still to be told stays so, unless its character goes: one that
  // ends a line handed over is told by the next character typed.
  if (unsure_.glyph >= keep) {
    unsure_.count = 0;
  }
  if (guessed_.glyph >= keep) {
    guessed_.count = 0;
  }
  std::size_t cells = 0;
  bool zero_width = false;
  for (std::size_t index = keep; index < glyph_count_; ++index) {
    cells += (glyphs_.data() + index)->width;
    zero_width = zero_width || (glyphs_.data() + index)->width == 0;
    size_ -= (glyphs_.data() + index)->bytes;
  }
  const std::size_t erased_from = glyph_count_;
  glyph_count_ = keep;
  const Cursor now = at_;
  const Cursor end = position_in_line(keep);
  at_ = end;
  row_due_ = row_due_ || (ask_ && end.row != now.row);
  if (cells == 0 || erase_after_a_guess(now, erased_from, echo)) {
    return;
  }
  if (columns_ == 0 || (!now.wrap_pending && now.row == end.row)) {
    back_over(cells, echo);
    if (zero_width && escapes_) {
      // st keeps a mark or a selector in the cell after its character, which
      // the blanks did not reach: the row is cleared past them.
      clear_to_row_end(echo);
    }
    return;
  }
  if (end.row < top_) {
    // Above the screen, where the cursor cannot go: the rows the line now
    // ends on are drawn again from the top, as many as the screen holds.
    move_up(now.row - top_, echo);
    // (A screen of unknown height shows at least the cursor's row.)
    top_ = less(end.row + 1, std::max<std::size_t>(rows_, 1));
    draw_from_top(echo);
    return;
  }
  if (end.wrap_pending) {
    // Back to the end of a full row: its last character is written again, so
    // that the cursor waits on the last column as it did, and Enter or the
    // next character goes to the next row once. (A modifier that the terminal
    // drew in cells of its own is such a character by itself.)
    move_up(less(now.row, end.row + 1), echo);
    clear_from(0, echo);
    std::size_t first = keep;
    std::size_t cluster_bytes = 0;
    std::size_t cluster_cells = 0;
    do {
      --first;
      cluster_bytes += (glyphs_.data() + first)->bytes;
      cluster_cells += (glyphs_.data() + first)->width;
    } while (first > 0 && !(glyphs_.data() + first)->starts &&
             (glyphs_.data() + first)->width == 0);
    move_up(1, echo);
    move_right(less(columns_, cluster_cells), echo);
    echo.append(bytes_.data() + size_ - cluster_bytes, cluster_bytes);
    return;
  }
  move_up(now.row - end.row, echo);
  clear_from(end.column, echo);
}

// An erase past a character whose width is a guess: where the cursor stands,
// or where the line now ends, may not be where the guess puts them. Where the
// cursor's row is the same for every width the guess may have, the screen is
// cleared from where the guessed character starts, which no width moves, and
// the row drawn again from there. False where no guess is open, where every
// width puts both in the same cells, or where the rows differ too.
bool LineEditor::erase_after_a_guess(Cursor now, std::size_t erased_from, std::string& echo) {
  if (guessed_.count == 0 || !escapes_ || columns_ == 0) {
    return false;
  }
  const std::size_t guessed = guessed_.glyph;
  const Cursor before_guessed = position(guessed);
  bool alike = true;
  for (std::size_t w = 0; w < guessed_.count; ++w) {
    const Cursor after = step(before_guessed, guessed_.widths.at(w));
    const Cursor now_if = laid_out(after, guessed + 1, erased_from);
    if (now_if.row != now.row) {
      return false;
    }
    alike = alike && now_if == now && laid_out(after, guessed + 1, glyph_count_) == at_;
  }
  // Drawn again from its cluster's start, so that a modifier is drawn on its
  // character again.
  std::size_t first = guessed;
  while (first > 0 && !(glyphs_.data() + first)->starts) {
    --first;
  }
  Cursor from = position(first);
  if (from.wrap_pending) {
    from = {from.row + 1, 0, false};  // where any character after it goes
  }
  if (alike || from.row < top_ || from.row > now.row) {
    return false;
  }
  std::size_t offset = 0;
  for (std::size_t index = 0; index < first; ++index) {
    offset += (glyphs_.data() + index)->bytes;
  }
  move_up(now.row - from.row, echo);
  clear_from(from.column, echo);
  echo.append(bytes_.data() + offset, size_ - offset);
  return true;
}

void LineEditor::show_on(std::size_t columns, std::size_t rows) {
  columns_ = columns;
  rows_ = rows;
  origin_ = position(line_glyph_);
  at_ = position_in_line(glyph_count_);
  top_ = 0;
  screen_row_.reset();
  moved_to(at_);
}

// A fresh row, after a line break: nothing on it, the cursor at its start.
void LineEditor::start_row() {
  // What the last row left unsure is not on this one.
  unsure_.count = 0;
  guessed_.count = 0;
  size_ = glyph_count_ = 0;
  head_ = {};
  at_ = {};
  top_ = 0;
  screen_row_.reset();
}

void LineEditor::row_changed() {
  if (size_ > max_row) {
    drop_head(size_ - max_row);
  }
  line_start_ = size_;
  line_glyph_ = glyph_count_;
  origin_ = at_;
}

// Takes at least `cut` bytes off the row's start, where only text before the
// line stands: whole rows where it can, so that the row is drawn again as it
// was; else up to a character on the row, whose column is then kept as where
// the row starts (a row over 16 KiB long: a window thousands of columns wide,
// or a few characters carrying thousands of marks).
void LineEditor::drop_head(std::size_t cut) {
  std::size_t first = 0;
  std::size_t offset = 0;
  std::optional<std::size_t> mid_row;  // the first character past the cut
  std::size_t mid_row_offset = 0;
  Cursor mid_row_at;
  Cursor at = head_;
  for (; first < glyph_count_; ++first) {
    const Glyph& glyph = *(glyphs_.data() + first);
    const Cursor next = step(at, glyph.width);
    if (glyph.starts && offset >= cut) {
      if (columns_ != 0 && glyph.width != 0 && next.row > at.row) {
        break;  // it starts a row
      }
      if (!mid_row && !at.wrap_pending) {
        mid_row = first;
        mid_row_offset = offset;
        mid_row_at = at;
      }
    }
    offset += glyph.bytes;
    at = next;
  }
  Cursor new_head;      // where what is kept starts
  std::size_t row = 0;  // the row it starts on, which becomes the first
  if (first < glyph_count_) {
    row = step(at, (glyphs_.data() + first)->width).row;
  } else {
    // Up to a character on the row, or all of it, to where the cursor stands
    // (on the next row's start where it waits to wrap).
    first = mid_row.value_or(glyph_count_);
    offset = mid_row ? mid_row_offset : size_;
    const Cursor kept_from = mid_row ? mid_row_at : at;
    row = kept_from.row + (kept_from.wrap_pending ? 1 : 0);
    new_head.column = kept_from.wrap_pending ? 0 : kept_from.column;
  }
  std::memmove(bytes_.data(), bytes_.data() + offset, size_ - offset);
  std::memmove(glyphs_.data(), glyphs_.data() + first, (glyph_count_ - first) * sizeof(Glyph));
  size_ -= offset;
  glyph_count_ -= first;
  line_start_ = less(line_start_, offset);
  line_glyph_ = less(line_glyph_, first);
  head_ = new_head;
  top_ = less(top_, row);
  if (screen_row_ && screen_row_->row >= row) {
    screen_row_->row -= row;
  } else {
    screen_row_.reset();
  }
  if (unsure_.count != 0 && unsure_.glyph >= first) {
    unsure_.glyph -= first;
    unsure_.before.row = less(unsure_.before.row, row);
  } else {
    unsure_.count = 0;
  }
  if (guessed_.count != 0 && guessed_.glyph >= first) {
    guessed_.glyph -= first;
  } else {
    guessed_.count = 0;
  }
  at_ = position(glyph_count_);
}

void LineEditor::written(std::string_view text) {
  const KeptPositionsCheck check{*this, KeptPositionsCheck::Of::all};
  // Only what follows the last line break is on the row.
  if (const std::size_t line_break = text.rfind('\n'); line_break != std::string_view::npos) {
    start_row();
    text.remove_prefix(line_break + 1);
  }
  // A width still unsure, of the character the text follows (a line handed
  // over with the end-of-file key), is told by where the text ends, which the
  // next answer says: till then it is a guess.
  if (unsure_.count != 0 && !text.empty()) {
    if (guessed_.count == 0) {
      guessed_ = {unsure_.glyph, unsure_.widths, unsure_.count};
    }
    unsure_.count = 0;
  }
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    if (lead >= 0x80) {
      length = charset_ == Charset::utf8 ? (in(lead, 0xC2, 0xDF)   ? 2
                                            : in(lead, 0xE0, 0xEF) ? 3
                                                                   : 4)
               : text.size() > 1 && in(static_cast<unsigned char>(text[1]), '0', '9') ? 4
                                                                                      : 2;
    }
    if (length > text.size()) {
      break;
    }
    if (size_ + length > max_row + max_line) {
      drop_head(size_ + length - max_row);
    }
    if (lead >= ' ' && lead < 0x7F) {
      *(bytes_.data() + size_++) = static_cast<char>(lead);
      *(glyphs_.data() + glyph_count_++) = Glyph::of(1, 1, lead, lead == ' ');
      moved_to(step(at_, 1));
    } else if (length == 3 && charset_ == Charset::utf8 && wide_and_sure(text)) {
      std::memcpy(bytes_.data() + size_, text.data(), 3);
      size_ += 3;
      *(glyphs_.data() + glyph_count_++) = Glyph::of(3, 2, code_of_three(text), false);
      moved_to(step(at_, 2));
    } else if (const std::optional<Character> character =
                   lead >= 0x80 ? decode(text.substr(0, length)) : std::nullopt) {
      append(character->glyph, text.substr(0, length));
      moved_to(step(at_, character->glyph.width));
    }
    text.remove_prefix(length);
  }
  row_changed();
}

void LineEditor::resize(std::size_t columns, std::size_t rows, std::optional<ScreenPosition> cursor,
                        OnNewWidth kind, std::string& echo) {
  const KeptPositionsCheck check{*this, KeptPositionsCheck::Of::all};
  // Where the cursor stood on the screen, and where it stands now, the
  // terminal is to say again.
  const std::optional<std::size_t> row_before = cursor_screen_row();
  screen_row_.reset();
  row_due_ = ask_;
  if (columns == columns_) {
    // Only the height: as many of the row's rows are above the screen as the
    // cursor's row says, or, where the terminal did not say, as before.
    rows_ = rows;
    if (cursor) {
      top_ = less(at_.row, cursor->row);
    }
    moved_to(at_);
    return;
  }
  const Cursor before = at_;
  // The cursor's row, counted from the row's first on the screen.
  const std::size_t rows_before = less(before.row, top_);
  // Where the row lost its start, what stood before its kept part is not
  // known at the new width: the kept part is drawn again from a row's start.
  head_ = {};
  columns_ = columns;
  rows_ = rows;
  const std::optional<std::size_t> column = cursor ? std::optional(cursor->column) : std::nullopt;
  // Where the row reflowed, the cursor's column may tell how wide a character
  // is whose width no answer told: the one drawn last on the last column, or
  // one a later answer left alike either way. Only where the whole row was on
  // the screen: rows that went above it may not reflow with it.
  if (column && columns != 0 && top_ == 0 && *column != std::min(before.column, columns - 1)) {
    tell_widths(*column);
  }
  // Whether the rows of the line at the new width are known: not while a
  // character's width is still unsure.
  const bool rows_sure = rows_known();
  // Where the answer could not tell, the last character is drawn again on
  // the new rows, where it seldom stands on a row's last column: the answer
  // after it tells its width. Another is still a guess, which the answer
  // after the line is drawn again may tell; with a guess besides, both are
  // left to that answer, which tells them together.
  bool measure_again = false;
  if (unsure_.count != 0 && guessed_.count == 0) {
    measure_again = ask_ && unsure_.glyph + 1 == glyph_count_;
    if (!measure_again) {
      guessed_ = {unsure_.glyph, unsure_.widths, unsure_.count};
    }
    unsure_.count = 0;
  } else if (!ask_) {
    unsure_.count = 0;
  }
  const Cursor after = position(glyph_count_);
  const Reflow reflowed = reflow({.columns = columns,
                                  .rows = rows,
                                  .before = {rows_before, before.column, before.wrap_pending},
                                  .screen_row_before = row_before,
                                  .after = after,
                                  .said = cursor,
                                  .kind = kind});
  // Where rows went above the screen, it is drawn again from its top: a
  // rewrapped row, where its rows are known, from the row of the line that
  // stands there, so that the history and the screen hold the line once, as
  // a later width reflows them back together.
  top_ = reflowed.rewrapped && rows_sure ? reflowed.above : 0;
  move_up(reflowed.up, echo);
  draw_from_top(echo);
  moved_to(after);
  origin_ = position(line_glyph_);
  if (measure_again) {
    measure_due_ = true;
    sure_ = false;
    before_measure_ = position(glyph_count_ - 1);
  }
  if (unsure_.count != 0) {
    unsure_.before = position(unsure_.glyph);
  }
}

// A terminal that reflows its rows has the row rewrapped at the new width;
// one that does not keeps the rows as they were, and the cursor's column,
// where it still fits. Where the rewrapped row ends on its last column,
// tmux keeps the cursor there with the wrap ahead; GNU screen says a
// column past the last for it, or, where its cursor stood on a cell before,
// puts it on the start of the row below. Where the cursor's column cannot
// tell them apart, or the terminal did not say it, the terminal's kind does.
LineEditor::Reflow LineEditor::reflow(const NewWidth& change) {
  const Cursor& after = change.after;
  const std::optional<ScreenPosition>& said = change.said;
  bool rewrapped = change.kind != OnNewWidth::keeps_rows;
  bool on_next_row = false;
  // What the answer says, where it can tell them apart.
  enum class Told : std::uint8_t { nothing, rows_kept, rows_rewrapped };
  Told told = Told::nothing;
  if (said && change.columns != 0) {
    on_next_row = after.wrap_pending && after.column != 0 && said->column == 0;
    const bool as_rewrapped = said->column == after.column || on_next_row ||
                              (after.wrap_pending && said->column == change.columns);
    const bool as_kept = said->column == std::min(change.before.column, change.columns - 1);
    if (as_rewrapped != as_kept) {
      rewrapped = as_rewrapped;
      told = as_kept ? Told::rows_kept : Told::rows_rewrapped;
    }
  }
  const std::size_t up_if_rewrapped = after.row + (on_next_row ? 1 : 0);
  if (change.kind == OnNewWidth::not_known && told == Told::nothing) {
    // Neither the terminal's kind nor its answer tells: the line is drawn
    // again from the fewer rows up, which writes over nothing above it either
    // way; at worst, rows of the line as it was stay above it.
    rewrapped = up_if_rewrapped <= change.before.row;
  }
  std::size_t up = rewrapped ? up_if_rewrapped : change.before.row;
  // konsole, and rxvt-unicode where it rewraps its rows, keep the cursor's
  // column as a terminal that keeps its rows does, but put the cursor on the
  // first row of its line. Where the cursor has left the row it was on (but
  // for the last row, where a lower window moves it), or the terminal is of
  // such a kind and the answer does not say otherwise, the line starts on
  // the cursor's row.
  const std::optional<std::size_t>& row_before = change.screen_row_before;
  const bool left_its_row =
      said && row_before &&
      said->row != std::min(*row_before, change.rows != 0 ? change.rows - 1 : *row_before);
  if ((told == Told::rows_kept && left_its_row) ||
      (change.kind == OnNewWidth::rewraps_to_line_start && told != Told::rows_rewrapped)) {
    up = 0;
  }
  // Rows the line now takes above the screen's top went into the terminal's
  // history (tmux keeps the cursor on its row of the screen, whatever the
  // width), where the cursor cannot go.
  const std::size_t room = said ? said->row : change.rows != 0 ? change.rows - 1 : up;
  const std::size_t above = less(up, room);
  return {rewrapped, up - above, above};
}

void LineEditor::show_again(Again where, std::string& echo) {
  const KeptPositionsCheck check{*this, KeptPositionsCheck::Of::all};
  if (where == Again::below || !escapes_) {
    echo += "\r\n";
  } else {
    echo += '\r';
    clear_to_row_end(echo);
    move_right(head_.column, echo);
  }
  echo.append(bytes_.data(), size_);
  top_ = 0;
  moved_to(position_in_line(glyph_count_));
}

void LineEditor::next_line() {
  measure_due_ = row_due_ = false;
  if (size_ > line_start_ && *(bytes_.data() + size_ - 1) == '\n') {
    start_row();
  }
  row_changed();
}

}  // namespace guess
