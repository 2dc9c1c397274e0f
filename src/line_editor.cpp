#include "line_editor.hpp"

#include <utf8proc.h>

#include <cstring>
#include <string>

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

}  // namespace

LineEditor::Key LineEditor::take(char key, std::string& echo) {
  const auto byte = static_cast<unsigned char>(key);
  if (escape_ != Escape::none && skip_escape_sequence(byte)) {
    return Key::typing;
  }
  if (partial_needed_ != 0) {
    if (continue_character(byte, echo)) {
      return Key::typing;
    }
    // A broken character is dropped, neither shown nor read; the byte that
    // broke it counts as a key of its own.
    partial_size_ = partial_needed_ = 0;
  }

  if (byte == keys_.end_of_file) {
    return size_ == 0 ? Key::end_of_input : Key::line;  // a typed line goes as it is
  }
  if (byte == '\n' || byte == '\r') {
    *(bytes_.data() + size_++) = '\n';
    echo += '\n';
    return Key::line;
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
    add({1, 1, byte == ' '}, {&key, 1}, echo);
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
  return Key::typing;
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
    if (charset_ == Charset::utf8) {
      complete_utf8(echo);
    } else {
      complete_gbk(echo);
    }
    partial_size_ = partial_needed_ = 0;
  }
  return true;
}

// A whole UTF-8 sequence: a character with its width from Unicode's data
// (wide and full-width two cells, combining marks none), whatever the locale.
void LineEditor::complete_utf8(std::string& echo) {
  const auto size = static_cast<utf8proc_ssize_t>(partial_size_);
  utf8proc_int32_t code = -1;
  if (utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(partial_.data()), size, &code) !=
          size ||
      code < 0 || utf8proc_category(code) == UTF8PROC_CATEGORY_CC) {
    return;  // an overlong form, a surrogate, or a control character
  }
  constexpr utf8proc_int32_t ideographic_space = 0x3000;
  const auto width = static_cast<std::uint8_t>(utf8proc_charwidth(code));
  add({static_cast<std::uint8_t>(partial_size_), width, code == ideographic_space},
      {partial_.data(), partial_size_}, echo);
}

// A whole GBK (or GB18030) character, two cells wide.
void LineEditor::complete_gbk(std::string& echo) {
  const bool ideographic_space = partial_size_ == 2 &&
                                 static_cast<unsigned char>(partial_.front()) == 0xA1 &&
                                 static_cast<unsigned char>(partial_.at(1)) == 0xA1;
  add({static_cast<std::uint8_t>(partial_size_), 2, ideographic_space},
      {partial_.data(), partial_size_}, echo);
}

void LineEditor::add(Glyph glyph, std::string_view bytes, std::string& echo) {
  if (size_ + bytes.size() > max_line) {
    return;  // the line is full: the key is refused
  }
  if (glyph.width == 0) {
    if (glyph_count_ == 0 || cursor_past_row_end_) {
      // A combining mark with no character of the line to be drawn on, or
      // whose character is out of the cursor's reach, a row up.
      return;
    }
    glyph.blank = (glyphs_.data() + glyph_count_ - 1)->blank;  // a part of the one before
  }
  std::memcpy(bytes_.data() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  *(glyphs_.data() + glyph_count_++) = glyph;
  cursor_past_row_end_ = false;
  echo += bytes;
}

std::size_t LineEditor::pop_glyph() {
  const Glyph last = *(glyphs_.data() + --glyph_count_);
  size_ -= last.bytes;
  return last.width;
}

// The last character, with the combining marks drawn on it.
void LineEditor::erase_last(std::string& echo) {
  const std::size_t before = glyph_count_;
  std::size_t cells = 0;
  while (glyph_count_ > 0 && cells == 0) {
    cells = pop_glyph();
  }
  rub_out(before, cells, echo);
}

// The blanks at the end of the line, then the word before them.
void LineEditor::erase_word(std::string& echo) {
  const std::size_t before = glyph_count_;
  std::size_t cells = 0;
  for (const bool blank : {true, false}) {
    while (glyph_count_ > 0 && (glyphs_.data() + glyph_count_ - 1)->blank == blank) {
      cells += pop_glyph();
    }
  }
  rub_out(before, cells, echo);
}

void LineEditor::erase_all(std::string& echo) {
  const std::size_t before = glyph_count_;
  std::size_t cells = 0;
  while (glyph_count_ > 0) {
    cells += pop_glyph();
  }
  rub_out(before, cells, echo);
}

void LineEditor::show_on(std::size_t columns, std::string_view row_before) {
  columns_ = columns;
  row_before_ = row_before;
}

void LineEditor::show_again(std::string& echo) {
  echo += row_before_;
  echo += line();
  cursor_past_row_end_ = false;
}

LineEditor::Cursor LineEditor::advance(Cursor at, const Glyph* glyph, std::size_t count,
                                       std::size_t columns) {
  for (const Glyph* end = glyph + count; glyph != end; ++glyph) {
    if (glyph->width == 0) {
      continue;
    }
    // After the last column, or where a wide character does not fit, the
    // terminal goes on at the start of the next row.
    if (at.wrap_pending || at.column + glyph->width > columns) {
      at = {at.row + 1, 0, false};
    }
    at.column += glyph->width;
    if (at.column >= columns) {
      at.column = columns - 1;  // the terminal keeps the cursor on the last column
      at.wrap_pending = true;
    }
  }
  return at;
}

// Takes the cells of the glyphs past the first glyph_count_ of `before` off the
// screen. Within a row, by backspaces, which any terminal knows; across rows,
// where a backspace does not go back up, by moving the cursor to where the
// line now ends and clearing the screen from there.
void LineEditor::rub_out(std::size_t before, std::size_t cells, std::string& echo) {
  if (columns_ == 0 || cells == 0) {
    back_over(cells, echo);
    return;
  }
  // Where the line starts: after what the row held before it, measured alike.
  LineEditor measure(charset_,
                     {EditingKeys::none, EditingKeys::none, EditingKeys::none, EditingKeys::none});
  std::string ignored;
  for (const char byte : row_before_) {
    static_cast<void>(measure.take(byte, ignored));
  }
  const Cursor origin = advance({}, measure.glyphs_.data(), measure.glyph_count_, columns_);
  Cursor now = advance(origin, glyphs_.data(), before, columns_);
  if (now.wrap_pending && cursor_past_row_end_) {
    now = {now.row + 1, 0, false};
  }
  Cursor end = advance(origin, glyphs_.data(), glyph_count_, columns_);
  // An erase back to the end of a full row leaves the cursor at the start of
  // the next, where the next character will go.
  cursor_past_row_end_ = end.wrap_pending;
  if (end.wrap_pending) {
    end = {end.row + 1, 0, false};
  }
  if (!now.wrap_pending && now.row == end.row) {
    back_over(cells, echo);
    return;
  }
  if (now.row > end.row) {
    echo += "\x1b[";
    append_number(now.row - end.row, echo);
    echo += 'A';
  }
  echo += '\r';
  if (end.column > 0) {
    echo += "\x1b[";
    append_number(end.column, echo);
    echo += 'C';
  }
  echo += "\x1b[J";
}

void LineEditor::clear() {
  size_ = 0;
  glyph_count_ = 0;
  cursor_past_row_end_ = false;
}

}  // namespace guess
