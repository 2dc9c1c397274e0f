#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A screen as a terminal keeps it, for what the line editor echoes: rows of
// cells, each holding a character or the second half of a wide one, a cursor
// that waits on the last column to wrap, as xterm's and VTE's do, and a
// height past which the rows scroll away, with cursor-up stopping at the top.
// It knows the moves the editor sends: backspace, carriage return, line feed,
// cursor up and forward, and clearing to the end of the row or of the screen
// (but never the whole screen, which tmux would keep in its history). Its own width
// table (`shapes`) may disagree with Unicode's, and it says where its cursor
// stands, as a terminal answers ESC [ 6 n. A new width either reflows the
// rows (tmux, kitty) or cuts and keeps them (xterm). One that acts as GNU
// screen says a column past the last while the wrap waits, and where its
// rows reflow, a cursor that stood on a cell and would wait on the last
// column goes to the start of the row below instead. One that acts as tmux
// keeps the cursor on its row of the screen for a new width: the rows above
// it go into its history, or come back from it, and the history reflows with
// the screen. One that acts as konsole (or rxvt-unicode, where it rewraps)
// reflows its rows but puts the cursor on the first row of its text, on the
// column it was on, where that still fits. One that acts as st keeps a
// zero-width character in the cell after its character, where the cursor
// stands, until something is written over it.
class ModelScreen {
 public:
  struct Shape {
    std::string bytes;
    std::size_t width;
  };
  // `rows` 0: as many as the text takes, none scrolling away.
  ModelScreen(std::vector<Shape> shapes, std::size_t columns, std::size_t rows = 0)
      : shapes_(std::move(shapes)), columns_(columns), height_(rows) {}

  void show(std::string_view echo) {
    while (!echo.empty() && fault_.empty()) {
      const char first = echo.front();
      if (first == '\b' || first == '\r') {
        column_ = first == '\r' || column_ == 0 ? 0 : column_ - 1;
        wrap_pending_ = false;
        echo.remove_prefix(1);
        continue;
      }
      if (first == '\n') {
        column_ = 0;
        wrap_pending_ = false;
        down();
        echo.remove_prefix(1);
        continue;
      }
      if (echo.starts_with("\x1b[")) {
        echo.remove_prefix(2);
        std::size_t count = 0;
        while (!echo.empty() && echo.front() >= '0' && echo.front() <= '9') {
          count = count * 10 + static_cast<std::size_t>(echo.front() - '0');
          echo.remove_prefix(1);
        }
        if (echo.empty()) {
          fault_ = "an escape sequence cut short";
          return;
        }
        move(echo.front(), count);
        echo.remove_prefix(1);
        continue;
      }
      const Shape* shape = next_shape(echo);
      if (shape == nullptr) {
        fault_ = "the echo holds bytes that are no character: " + std::string(echo);
        return;
      }
      echo.remove_prefix(shape->bytes.size());
      draw(*shape);
    }
  }

  // What the screen shows from row `from` on (0: the top), row after row,
  // without the blanks: those of a row's end, of a wide character's gap, and
  // any typed.
  [[nodiscard]] std::string text(std::size_t from = 0) const {
    std::string shown;
    for (std::size_t row = from; row < rows_.size(); ++row) {
      shown += text_of(rows_.at(row));
    }
    return shown;
  }
  // Whether text has left the screen (scrolled away, or in the history).
  [[nodiscard]] bool keeps_off_screen() const {
    return !scrolled_.empty() || std::any_of(history_.begin(), history_.end(),
                                             [](const Row& row) { return !text_of(row).empty(); });
  }
  // All the terminal keeps, as text() shows rows: what scrolled away, then the
  // history's rows, then the screen's.
  [[nodiscard]] std::string kept_text() const {
    std::string kept = scrolled_;
    for (const Row& row : history_) {
      kept += text_of(row);
    }
    return kept + text();
  }

  // Where the cursor stands: its row, from the top, and its column, from 0.
  [[nodiscard]] std::size_t cursor_row() const { return row_; }
  [[nodiscard]] std::size_t cursor_column() const { return column_; }
  // The column the terminal says for ESC [ 6 n, from 0.
  [[nodiscard]] std::size_t answered_column() const {
    return gnu_screen_ && wrap_pending_ ? columns_ : column_;
  }
  void act_as_gnu_screen() { gnu_screen_ = true; }
  void act_as_tmux() { tmux_ = true; }
  void act_as_konsole() { konsole_ = true; }
  // st keeps a zero-width character in the cell after its character, where
  // the cursor stands, until something is written over it.
  void act_as_st() { st_ = true; }
  [[nodiscard]] std::size_t columns() const { return columns_; }
  // The first fault seen in the echo, if any.
  [[nodiscard]] const std::string& fault() const { return fault_; }

  // The window takes a new width (and height): the rows reflowed at it, the
  // cursor moving with its character, or kept as they were, cut at the new
  // width, with the cursor on its column where it still fits.
  void resize(std::size_t columns, std::size_t rows, bool reflow) {
    if (columns == columns_) {
      // Only the height: nothing moves.
    } else if (!reflow) {
      for (Row& row : rows_) {
        if (columns < columns_ && row.cells.at(columns) == second_half) {
          row.cells.at(columns - 1) = " ";  // a wide character cut in two
        }
        row.cells.resize(columns, " ");
        row.continued = false;  // a wider window leaves a gap; a narrower one, a cut
      }
      columns_ = columns;
      column_ = std::min(column_, columns - 1);
      wrap_pending_ = false;
    } else if (tmux_) {
      // The history and the screen reflow as one; the cursor keeps its row.
      const std::size_t row_kept = row_;
      row_ += history_.size();
      rows_.insert(rows_.begin(), history_.begin(), history_.end());
      rewrap(columns);
      const std::size_t into_history = row_ - std::min(row_, row_kept);
      history_.assign(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(into_history));
      rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(into_history));
      row_ -= into_history;
    } else {
      rewrap(columns);
    }
    if (rows != 0) {
      while (rows_.size() > rows && row_ > 0) {
        scroll();
      }
    }
    height_ = rows;
  }

 private:
  static constexpr const char* second_half = "\x01";
  static constexpr const char* gap = "\x02";  // where a wide character did not fit

  struct Row {
    std::vector<std::string> cells;
    bool continued = false;  // the row's text goes on on the next row
  };

  std::string& cell(std::size_t row, std::size_t column) {
    while (rows_.size() <= row) {
      rows_.push_back({std::vector<std::string>(columns_, " "), false});
    }
    return rows_.at(row).cells.at(column);
  }

  static std::string text_of(const Row& row) {
    std::string shown;
    for (const std::string& drawn : row.cells) {
      if (drawn != second_half && drawn != " " && drawn != gap) {
        shown += drawn;
      }
    }
    return shown;
  }

  void scroll() {
    if (tmux_) {
      history_.push_back(rows_.front());
    } else {
      scrolled_ += text_of(rows_.front());
    }
    rows_.erase(rows_.begin());
    --row_;
  }

  void down() {
    ++row_;
    static_cast<void>(cell(row_, 0));
    if (height_ != 0 && row_ >= height_) {
      scroll();
    }
  }

  void move(char command, std::size_t count) {
    wrap_pending_ = false;
    if (command == 'A') {
      row_ -= std::min(std::max<std::size_t>(count, 1), row_);
    } else if (command == 'C') {
      column_ = std::min(column_ + std::max<std::size_t>(count, 1), columns_ - 1);
    } else if (command == 'J' || command == 'K') {
      if (command == 'J' && row_ == 0 && column_ == 0 && columns_ > 1) {
        // tmux moves a screen cleared whole into its history, rows and all.
        // (One column wide, the editor has no cell to clear the rest from.)
        fault_ = "the whole screen cleared from its top left corner";
        return;
      }
      const std::size_t last = command == 'J' ? rows_.size() : row_ + 1;
      for (std::size_t row = row_; row < last; ++row) {
        for (std::size_t column = row == row_ ? column_ : 0; column < columns_; ++column) {
          cell(row, column) = " ";
        }
        rows_.at(row).continued = false;
      }
      if (column_ == 0 && (row_ > 0 || !history_.empty())) {
        (row_ > 0 ? rows_.at(row_ - 1) : history_.back()).continued = false;
      }
    } else if (command == 'n') {
      // A question the tests answer through cursor_column().
    } else {
      fault_ = std::string("a move the screen does not know: ") + command;
    }
  }

  void draw(const Shape& shape) {
    if (shape.width == 0) {  // drawn on the character before the cursor
      if (!wrap_pending_ && column_ == 0) {
        fault_ = "a combining mark with nothing before it on its row";
        return;
      }
      if (st_ && !wrap_pending_) {
        cell(row_, column_) = shape.bytes;
        return;
      }
      std::size_t base = wrap_pending_ ? column_ : column_ - 1;
      while (base > 0 && cell(row_, base) == second_half) {
        --base;
      }
      cell(row_, base) += shape.bytes;
      return;
    }
    if (wrap_pending_ || column_ + shape.width > columns_) {
      for (std::size_t column = column_; !wrap_pending_ && column < columns_; ++column) {
        cell(row_, column) = gap;
      }
      static_cast<void>(cell(row_, 0));
      rows_.at(row_).continued = true;
      column_ = 0;
      wrap_pending_ = false;
      down();
    }
    for (std::size_t half = 0; half < shape.width && column_ + half < columns_; ++half) {
      blank_whole_character_at(column_ + half);
    }
    cell(row_, column_) = shape.bytes;
    for (std::size_t half = 1; half < shape.width && column_ + half < columns_; ++half) {
      cell(row_, column_ + half) = second_half;
    }
    column_ += shape.width;
    if (column_ >= columns_) {
      column_ = columns_ - 1;
      wrap_pending_ = true;
    }
  }

  [[nodiscard]] const Shape* next_shape(std::string_view echo) const {
    for (const Shape& shape : shapes_) {
      if (echo.starts_with(shape.bytes)) {
        return &shape;
      }
    }
    return nullptr;
  }

  // Writing over either half of a wide character blanks all of it, as terminals do.
  void blank_whole_character_at(std::size_t column) {
    std::size_t first = column;
    while (first > 0 && cell(row_, first) == second_half) {
      --first;
    }
    for (std::size_t i = first; i < columns_ && (i == first || cell(row_, i) == second_half); ++i) {
      cell(row_, i) = " ";
    }
  }

  // Reflows the rows at a new width, as tmux does: each run of rows that
  // wrapped into one another is one text again, cut anew; the cursor stays
  // after the same character.
  void rewrap(std::size_t columns) {
    std::vector<Row> rows;
    std::size_t new_row = 0;
    std::size_t new_column = 0;
    bool pending = false;
    std::size_t cursor_text_row = 0;  // the first row of the cursor's text
    for (std::size_t first = 0; first < rows_.size();) {
      // One text: its characters with their widths, and where the cursor is in it.
      std::vector<std::pair<std::string, std::size_t>> characters;
      std::optional<std::size_t> cursor_at;
      std::size_t last = first;
      for (;; ++last) {
        const Row& row = rows_.at(last);
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
          if (last == row_ && column == column_ && !wrap_pending_) {
            cursor_at = characters.size();
          }
          const std::string& shown = row.cells.at(column);
          if (shown == second_half) {
            ++characters.back().second;
          } else if (shown != gap) {
            characters.emplace_back(shown, 1);
          }
        }
        if (last == row_ && wrap_pending_) {
          cursor_at = characters.size();
        }
        if (!row.continued || last + 1 == rows_.size()) {
          break;
        }
      }
      // The blanks at the text's end are no part of it, but for the cursor's.
      std::size_t kept = characters.size();
      while (kept > 0 && characters.at(kept - 1).first == " " &&
             (!cursor_at || *cursor_at < kept)) {
        --kept;
      }
      characters.resize(kept);
      rows.push_back({std::vector<std::string>(columns, " "), false});
      if (cursor_at) {
        cursor_text_row = rows.size() - 1;
      }
      std::size_t column = 0;
      bool wrap = false;
      for (std::size_t index = 0; index <= characters.size(); ++index) {
        if (cursor_at && *cursor_at == index) {
          new_row = rows.size() - 1;
          new_column = column;
          pending = wrap;
        }
        if (index == characters.size()) {
          break;
        }
        const auto& [shown, width] = characters.at(index);
        if (wrap || column + width > columns) {
          for (; !wrap && column < columns; ++column) {
            rows.back().cells.at(column) = gap;
          }
          rows.back().continued = true;
          rows.push_back({std::vector<std::string>(columns, " "), false});
          column = 0;
          wrap = false;
        }
        rows.back().cells.at(column) = shown;
        for (std::size_t half = 1; half < width && column + half < columns; ++half) {
          rows.back().cells.at(column + half) = second_half;
        }
        column += width;
        if (column >= columns) {
          column = columns - 1;
          wrap = true;
        }
      }
      first = last + 1;
    }
    if (gnu_screen_ && pending && !wrap_pending_) {
      if (new_row + 1 == rows.size()) {
        rows.push_back({std::vector<std::string>(columns, " "), false});
      }
      ++new_row;
      new_column = 0;
      pending = false;
    }
    if (konsole_) {
      new_row = cursor_text_row;
      new_column = std::min(column_, columns - 1);
      pending = false;
    }
    rows_ = std::move(rows);
    columns_ = columns;
    row_ = new_row;
    column_ = new_column;
    wrap_pending_ = pending;
  }

  std::vector<Shape> shapes_;
  std::size_t columns_;
  std::size_t height_;
  std::vector<Row> rows_;
  std::vector<Row> history_;  // where tmux keeps the rows that left the screen
  std::string scrolled_;
  std::string fault_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool wrap_pending_ = false;
  bool gnu_screen_ = false;
  bool tmux_ = false;
  bool konsole_ = false;
  bool st_ = false;
};
