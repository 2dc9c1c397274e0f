#include "line_editor.hpp"

#include "editor_trial.hpp"
#include "model_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using guess::Charset;
using guess::EditingKeys;
using guess::LineEditor;
using Outcome = LineEditor::Outcome;

// Keys as terminals send them. Characters are spelt in bytes, so that the
// cases mean the same whatever charset the tests are compiled in.
const std::string del = "\x7f";
const std::string ctrl_h = "\b";
const std::string ctrl_u = "\x15";
const std::string ctrl_w = "\x17";
const std::string ctrl_d = "\x04";
const std::string enter = "\r";
const std::string left = "\x1b[D";
const std::string ctrl_right = "\x1b[1;5C";
const std::string home = "\x1bOH";
const std::string f5 = "\x1b[15~";

// Full-width digits, a Chinese character and the ideographic space, in UTF-8 and in GBK.
const std::string utf8_two = "\xef\xbc\x92";
const std::string utf8_five = "\xef\xbc\x95";
const std::string utf8_zero = "\xef\xbc\x90";
const std::string utf8_big = "\xe5\xa4\xa7";  // 大
const std::string utf8_space = "\xe3\x80\x80";
const std::string gbk_two = "\xa3\xb2";
const std::string gbk_five = "\xa3\xb5";
const std::string gbk_zero = "\xa3\xb0";
const std::string gbk_big = "\xb4\xf3";
const std::string gbk_space = "\xa1\xa1";

// What the screen gets to take `cells` cells off it.
std::string rub_out(std::size_t cells) {
  return std::string(cells, '\b') + std::string(cells, ' ') + std::string(cells, '\b');
}

struct Typed {
  Outcome last = Outcome::typing;  // what the last key gave
  std::string line;
  std::string echo;
};

// Types `keys` one byte at a time, as the terminal hands them over, until a
// line ends or input does.
Typed type(Charset charset, const std::string& keys, EditingKeys editing = {}) {
  LineEditor editor(charset, editing);
  Typed typed;
  for (const char key : keys) {
    typed.last = editor.take(key, typed.echo);
    if (typed.last != Outcome::typing) {
      break;
    }
  }
  typed.line = editor.line();
  return typed;
}

struct EditCase {
  const char* name;
  Charset charset;
  std::string keys;
  std::string line;  // what the game reads
  std::string echo;  // what the screen gets
};

// Full-width digits, a Chinese character and the ideographic space, in the
// bytes of one charset.
struct WideCharacters {
  Charset charset;
  std::string two, five, zero, big, space;
};
const WideCharacters in_utf8{Charset::utf8, utf8_two, utf8_five, utf8_zero, utf8_big, utf8_space};
const WideCharacters in_gbk{Charset::gbk, gbk_two, gbk_five, gbk_zero, gbk_big, gbk_space};

// The same corrections in either charset: each wide character takes two cells.
std::vector<EditCase> corrections(const WideCharacters& w) {
  return {
      {"Backspace over one full-width digit", w.charset, w.two + del + "3" + enter, "3\n",
       w.two + rub_out(2) + "3\n"},
      {"Backspace over two full-width digits", w.charset,
       w.five + w.zero + del + del + "25" + enter, "25\n",
       w.five + w.zero + rub_out(2) + rub_out(2) + "25\n"},
      {"Backspace over a Chinese character", w.charset, w.big + del + "1" + enter, "1\n",
       w.big + rub_out(2) + "1\n"},
      {"Ctrl-H over a Chinese character", w.charset, w.big + ctrl_h + "1" + enter, "1\n",
       w.big + rub_out(2) + "1\n"},
      {"Ctrl-U erases the line by its width", w.charset, "1" + w.two + " 3" + ctrl_u + "4" + enter,
       "4\n", "1" + w.two + " 3" + rub_out(5) + "4\n"},
      {"Ctrl-W erases the last word", w.charset, "1 " + w.two + "3" + ctrl_w + enter, "1 \n",
       "1 " + w.two + "3" + rub_out(3) + "\n"},
      {"Ctrl-W erases the blanks after the word too", w.charset,
       "1 " + w.two + "  " + ctrl_w + enter, "1 \n", "1 " + w.two + "  " + rub_out(4) + "\n"},
      {"the ideographic space ends a word", w.charset, "1" + w.space + "2" + ctrl_w + enter,
       "1" + w.space + "\n", "1" + w.space + "2" + rub_out(1) + "\n"},
      {"Ctrl-W stops at the ideographic space", w.charset, "1" + w.space + w.two + ctrl_w + enter,
       "1" + w.space + "\n", "1" + w.space + w.two + rub_out(2) + "\n"},
  };
}

// The line read is what the screen shows: each erase takes off the screen the
// cells of what it takes out of the line.
TEST(LineEditor, EditsTheLineAsTheScreenShowsIt) {
  std::vector<EditCase> cases = corrections(in_utf8);
  const std::vector<EditCase> in_gbk_too = corrections(in_gbk);
  cases.insert(cases.end(), in_gbk_too.begin(), in_gbk_too.end());
  const EditCase charset_cases[] = {
      {"Backspace takes a combining mark with its letter", Charset::utf8,
       "1e\xcc\x81" + del + enter, "1\n", "1e\xcc\x81" + rub_out(1) + "\x1b[K\n"},
      {"Backspace on an empty line shows nothing", Charset::utf8,
       del + ctrl_u + ctrl_w + "1" + enter, "1\n", "1\n"},
      {"arrow, Home and function keys are dropped whole", Charset::utf8,
       "1" + left + ctrl_right + home + f5 + "2" + enter, "12\n", "12\n"},
      {"the Escape key alone drops nothing after it", Charset::utf8,
       "\x1b"
       "3" +
           enter,
       "3\n", "3\n"},
      {"other control characters are dropped", Charset::utf8,
       "\t1\x01\x02"
       "2\x1a" +
           enter,
       "12\n", "12\n"},
      {"Enter may come as LF", Charset::utf8, "7\n", "7\n", "7\n"},
      {"a broken character is neither shown nor read", Charset::utf8,
       "\xe5\xa4"
       "1\x80\xc0\x80\xe0\x80\x80\xed\xa0\x80" +
           enter,
       "1\n", "1\n"},
      {"a C1 control character is dropped", Charset::utf8,
       "\xc2\x85"
       "1" +
           enter,
       "1\n", "1\n"},
      {"GBK: GB18030's four bytes are one character", Charset::gbk,
       "\x81\x30\x8a\x30" + del + "1" + enter, "1\n", "\x81\x30\x8a\x30" + rub_out(2) + "1\n"},
      {"GBK: a byte that starts no character is dropped", Charset::gbk,
       "\x80\xff"
       "1" +
           enter,
       "1\n", "1\n"},
      {"GBK: a lead byte before Enter is dropped", Charset::gbk, "1\xa3" + enter, "1\n", "1\n"},
  };
  cases.insert(cases.end(), std::begin(charset_cases), std::end(charset_cases));
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.charset == Charset::gbk ? " (GBK)" : " (UTF-8)"));
    const Typed typed = type(c.charset, c.keys);
    EXPECT_EQ(typed.last, Outcome::line);
    EXPECT_EQ(typed.line, c.line);
    EXPECT_EQ(typed.echo, c.echo);
  }
}

// The end-of-file key hands a typed line over as it is, and on an empty line
// (erased ones too) ends input.
TEST(LineEditor, EndOfFileKeyHandsTheLineOverOrEndsInput) {
  const Typed word = type(Charset::utf8, "5" + ctrl_d);
  EXPECT_EQ(word.last, Outcome::line);
  EXPECT_EQ(word.line, "5");
  EXPECT_EQ(word.echo, "5");

  for (const std::string& keys : {ctrl_d, "5" + del + ctrl_d}) {
    EXPECT_EQ(type(Charset::utf8, keys).last, Outcome::end_of_input);
  }
}

// A player's own settings name the keys (stty erase '#' kill '@' werase undef).
TEST(LineEditor, TakesTheKeysTheTerminalsSettingsName) {
  EditingKeys keys;
  keys.erase = '#';
  keys.kill = '@';
  keys.word_erase = EditingKeys::none;
  keys.end_of_file = EditingKeys::none;
  const Typed typed =
      type(Charset::utf8, "12#3 9@45" + ctrl_w + del + ctrl_d + ctrl_h + enter, keys);
  EXPECT_EQ(typed.line, "4\n");  // Ctrl-H erases whatever the settings say; DEL is not erase here
  EXPECT_EQ(typed.echo, "12" + rub_out(1) + "3 9" + rub_out(4) + "45" + rub_out(1) + "\n");
}

// A line longer than the screen's row wraps, and a backspace does not go back
// up a row: an erase that crosses rows moves the cursor up to where the line
// now ends and clears the screen from there.
TEST(LineEditor, ErasesAcrossTheRowsOfAWrappedLine) {
  struct WrapCase {
    const char* name;
    std::string row_before;  // what the row holds before the line
    std::string typed;
    std::string erase;
    std::string echo;  // for the erase
  };
  const std::string clear_below = "\x1b[J";
  // From a row's start: the row, then the screen below it from its second cell.
  const std::string clear_rows = "\r\x1b[K\x1b[C\x1b[J\r";
  const WrapCase cases[] = {
      {"within the last row, backspaces", "1234567", "abcde", del, rub_out(1)},
      {"back to the end of a full row: its last character again", "1234567", "abcd", del,
       clear_rows + "\x1b[1A\x1b[9Cc"},
      {"from a full row's last column", "1234567", "abc", del, "\r\x1b[9C" + clear_below},
      {"back up over a wrapped line", "1234567", "abcd", ctrl_u, "\x1b[1A\r\x1b[7C" + clear_below},
      {"a wide character that went to the next row", "123456789", utf8_two, del,
       "\x1b[1A\r\x1b[9C" + clear_below},
      {"from the prompt's end, two rows up", utf8_space + utf8_space, std::string(25, '1'), ctrl_u,
       "\x1b[2A\r\x1b[4C" + clear_below},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(Charset::utf8, {});
    editor.show_on(10, 0);
    editor.written(c.row_before);
    std::string echo;
    for (const char key : c.typed) {
      static_cast<void>(editor.take(key, echo));
    }
    echo.clear();
    for (const char key : c.erase) {
      static_cast<void>(editor.take(key, echo));
    }
    EXPECT_EQ(echo, c.echo);
  }
}

// A paste longer than a line keeps the first 4,095 bytes and refuses the
// rest, a character that would not fit whole among them; Enter still ends it.
TEST(LineEditor, RefusesKeysPastTheBound) {
  const std::string pasted(5000, '1');
  const Typed typed = type(Charset::utf8, pasted + enter);
  EXPECT_EQ(typed.line, std::string(LineEditor::max_line, '1') + "\n");
  EXPECT_EQ(typed.echo, typed.line);

  const std::string almost(LineEditor::max_line - 1, '1');
  const Typed wide = type(Charset::utf8, almost + utf8_two + "3" + enter);
  EXPECT_EQ(wide.line, almost + "3\n");
}

// Plays keys on an editor and a model screen of `columns` that says where its
// cursor stands, after the game wrote `before`; what the screen shows then.
struct Played {
  std::string line;
  std::string shown;
  std::size_t asked = 0;  // how often the terminal was asked where its cursor stands
  ModelScreen screen;
};

Played play(Charset charset, std::vector<ModelScreen::Shape> shapes, std::size_t columns,
            std::size_t rows, const std::string& before, const std::string& keys,
            bool answers = true) {
  LineEditor editor(charset, {});
  editor.show_on(columns, rows);
  editor.ask_terminal(true);
  Played played{{}, {}, 0, ModelScreen(std::move(shapes), columns, rows)};
  played.screen.show(before);
  editor.written(before);
  for (const char key : keys) {
    std::string echo;
    static_cast<void>(editor.take(key, echo));
    played.screen.show(echo);
    if (editor.measure_due()) {
      ++played.asked;
      editor.measured(answers ? std::optional(LineEditor::ScreenPosition{
                                    played.screen.cursor_row(), played.screen.cursor_column()})
                              : std::nullopt);
    }
  }
  played.line = editor.line();
  played.shown = played.screen.text();
  EXPECT_EQ(played.screen.fault(), "");
  return played;
}

const std::string emoji_newer = "\xf0\x9f\xab\xa8";  // U+1FAE8, of Unicode 15
const std::string ellipsis = "\xe2\x80\xa6";
const std::string gbk_ellipsis = "\xa1\xad";
const std::string heart = "\xe2\x9d\xa4";
const std::string emoji_style = "\xef\xb8\x8f";
const std::string thumbs_up = "\xf0\x9f\x91\x8d";
const std::string skin_tone = "\xf0\x9f\x8f\xbd";
const std::string acute = "\xcc\x81";
const std::string joiner = "\xe2\x80\x8d";        // the zero-width joiner
const std::string letter_c = "\xf0\x9f\x87\xa8";  // regional indicators: C and N make China's flag
const std::string letter_n = "\xf0\x9f\x87\xb3";

// Where Unicode's data cannot be sure how wide a terminal draws a character,
// the terminal is asked, and each erase takes off the cells it drew: the
// screen shows what the game reads, whatever the terminal's width table.
TEST(LineEditor, ErasesTheCellsTheTerminalDrew) {
  struct WidthCase {
    const char* name;
    Charset charset;
    std::vector<ModelScreen::Shape> terminal;  // its widths
    std::string keys;
    std::string shown;  // and read
  };
  const std::vector<ModelScreen::Shape> digits{{" ", 1}, {"2", 1}, {"6", 1}, {"e", 1}};
  const auto with = [&digits](std::vector<ModelScreen::Shape> shapes) {
    shapes.insert(shapes.end(), digits.begin(), digits.end());
    return shapes;
  };
  const WidthCase cases[] = {
      {"a recent emoji drawn narrow", Charset::utf8, with({{emoji_newer, 1}}),
       "2" + emoji_newer + del + "6", "26"},
      {"a recent emoji drawn wide", Charset::utf8, with({{emoji_newer, 2}}),
       "2" + emoji_newer + del + "6", "26"},
      {"an ambiguous character drawn wide", Charset::utf8, with({{ellipsis, 2}}),
       "2" + ellipsis + del + "6", "26"},
      {"an ambiguous character drawn narrow", Charset::utf8, with({{ellipsis, 1}}),
       "2" + ellipsis + ellipsis + ctrl_u + "6", "6"},
      {"GBK: an ambiguous character drawn narrow", Charset::gbk, with({{gbk_ellipsis, 1}}),
       "2" + gbk_ellipsis + del + "6", "26"},
      {"a heart the selector draws wide, erased whole", Charset::utf8,
       with({{heart, 1}, {emoji_style, 1}}), "2" + heart + emoji_style + del + "6", "26"},
      {"a skin tone drawn on its emoji, erased with it", Charset::utf8,
       with({{thumbs_up, 2}, {skin_tone, 0}}), "2" + thumbs_up + skin_tone + del + "6", "26"},
      {"a mark a terminal cannot combine, erased with its letter", Charset::utf8,
       with({{acute, 1}}), "2e" + acute + del + "6", "26"},
      {"a narrow emoji at a row's end, then Ctrl-U", Charset::utf8, with({{emoji_newer, 1}}),
       "222222222" + emoji_newer + emoji_newer + "2" + ctrl_u + "6", "6"},
      // Clusters as Unicode's rules make them: a joiner joins an emoji to an
      // emoji, not to a letter; regional indicators pair into flags.
      {"an emoji after a letter and a joiner, erased alone", Charset::utf8,
       with({{"a", 1}, {joiner, 0}, {thumbs_up, 2}}), "2a" + joiner + thumbs_up + del + del + "6",
       "26"},
      {"two emoji joined, erased together", Charset::utf8,
       with({{thumbs_up, 2}, {joiner, 0}, {heart, 1}}),
       "2" + thumbs_up + joiner + heart + del + "6", "26"},
      {"a third regional indicator, erased without the flag before it", Charset::utf8,
       with({{letter_c, 1}, {letter_n, 1}}), "2" + letter_c + letter_n + letter_c + del + "6",
       "2" + letter_c + letter_n + "6"},
      {"a flag, erased whole", Charset::utf8, with({{letter_c, 1}, {letter_n, 1}}),
       "2" + letter_c + letter_n + del + "6", "26"},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Played played = play(c.charset, c.terminal, 10, 0, "", c.keys);
    EXPECT_EQ(played.shown, c.shown);
    EXPECT_EQ(played.line, c.shown);
    EXPECT_GT(played.asked, 0U);
  }
}

// A character the terminal draws wider than Unicode's data says (… on a
// terminal set for East Asian widths), typed on a row's last columns, once or
// twice, then erased: where the terminal's answer about the first cannot tell
// (on the last column, a narrow one and a wide one leave the cursor alike),
// the second, drawn as wide, tells.
TEST(LineEditor, ErasesAnUnsureCharacterAtARowsEnd) {
  constexpr std::size_t columns = 10;
  for (const std::size_t digits : {6U, 7U, 8U, 9U}) {
    for (const std::size_t ellipses : {1U, 2U}) {
      SCOPED_TRACE(std::to_string(digits) + " digits, " + std::to_string(ellipses) + " …");
      std::string typed(digits, '2');
      for (std::size_t i = 0; i < ellipses; ++i) {
        typed += ellipsis;
      }
      const std::string kept = typed.substr(0, typed.size() - ellipsis.size()) + "6";
      const std::vector<ModelScreen::Shape> terminal{{" ", 1}, {"2", 1}, {"6", 1}, {ellipsis, 2}};
      const Played played = play(Charset::utf8, terminal, columns, 0, "", typed + del + "6");
      EXPECT_EQ(played.line, kept);
      ModelScreen fresh(terminal, columns);
      fresh.show(kept);
      EXPECT_EQ(played.shown, fresh.text());
      EXPECT_EQ(played.screen.cursor_row(), fresh.cursor_row());
      EXPECT_EQ(played.screen.cursor_column(), fresh.cursor_column());
    }
  }
}

// The same on a small window (20 by 3), the … on the last columns of any row,
// the bottom one too, where the screen scrolls; then a new window size (wider,
// and taller) that keeps or reflows the rows, then Backspace: the screen shows
// the line the game reads, from where it starts.
TEST(LineEditor, ErasesAnUnsureCharacterAfterANewSize) {
  const std::vector<ModelScreen::Shape> terminal{
      {" ", 1}, {"1", 1}, {"7", 1}, {utf8_big, 2}, {ellipsis, 2}};
  struct Size {
    std::size_t columns;
    std::size_t rows;
  };
  for (const Size to : {Size{60, 6}, Size{25, 3}}) {
    for (const bool reflows : {false, true}) {
      for (const std::size_t prompt : {0U, 1U}) {
        for (std::size_t digits = 16; digits <= 41; ++digits) {
          SCOPED_TRACE(std::to_string(prompt) + " 大, " + std::to_string(digits) + " digits, to " +
                       std::to_string(to.columns) + (reflows ? ", reflowing" : ", kept"));
          LineEditor editor(Charset::utf8, {});
          ModelScreen screen(terminal, 20, 3);
          editor.show_on(20, 3);
          editor.ask_terminal(true);
          const auto answer = [&editor, &screen] {
            if (editor.measure_due()) {
              editor.measured(
                  LineEditor::ScreenPosition{screen.cursor_row(), screen.answered_column()});
            }
          };
          std::string before = "\n\n\n";
          for (std::size_t i = 0; i < prompt; ++i) {
            before += utf8_big;
          }
          editor.written(before);
          screen.show(before);
          for (const char key : std::string(digits, '1') + ellipsis) {
            std::string echo;
            static_cast<void>(editor.take(key, echo));
            screen.show(echo);
            answer();
          }
          screen.resize(to.columns, to.rows, reflows);
          std::string echo;
          editor.resize(
              to.columns, to.rows,
              LineEditor::ScreenPosition{screen.cursor_row(), screen.answered_column()},
              reflows ? LineEditor::OnNewWidth::rewraps : LineEditor::OnNewWidth::keeps_rows, echo);
          screen.show(echo);
          answer();
          echo.clear();
          for (const char key : del + "7") {
            static_cast<void>(editor.take(key, echo));
          }
          screen.show(echo);
          const std::string line = std::string(digits, '1') + "7";
          EXPECT_EQ(editor.line(), line);
          ModelScreen fresh(terminal, to.columns);
          fresh.show(before.substr(3) + line);
          const std::size_t rows = std::min(fresh.cursor_row(), screen.cursor_row());
          EXPECT_EQ(screen.text(screen.cursor_row() - rows), fresh.text(fresh.cursor_row() - rows));
          EXPECT_EQ(screen.cursor_column(), fresh.cursor_column());
          EXPECT_EQ(screen.fault(), "");
        }
      }
    }
  }
}

// The terminal is asked about a character once: a paste of a hundred … costs
// one question, whether it draws them wide or narrow (on one row: a row's
// question is the terminal side's to put off while keys wait).
TEST(LineEditor, AsksAboutEachCharacterOnce) {
  for (const std::size_t width : {1U, 2U}) {
    SCOPED_TRACE(width);
    std::string paste;
    for (int i = 0; i < 100; ++i) {
      paste += ellipsis;
    }
    const Played played = play(Charset::utf8, {{" ", 1}, {"2", 1}, {ellipsis, width}}, 300, 0, "",
                               paste + ctrl_u + "2");
    EXPECT_EQ(played.asked, 1U);
    EXPECT_EQ(played.shown, "2");
  }
}

// st keeps a mark or a selector in the cell after its character: an erase
// clears the row past the blanks, so that nothing of it stays.
TEST(LineEditor, ErasesWhatStKeepsAfterACharacter) {
  const std::string keycap = "\xe2\x83\xa3";  // the enclosing keycap
  const std::vector<ModelScreen::Shape> terminal{
      {" ", 1}, {"1", 1}, {"2", 1}, {"6", 1}, {"e", 1}, {acute, 0}, {emoji_style, 0}, {keycap, 0}};
  struct StCase {
    const char* name;
    std::string keys;
  };
  const StCase cases[] = {
      {"a letter and its mark", "2e" + acute + del + "6"},
      {"a keycap", "21" + emoji_style + keycap + del + "6"},
      {"a word with marks", "2 e" + acute + "e" + acute + ctrl_w + "6"},
  };
  for (const StCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(Charset::utf8, {});
    ModelScreen screen(terminal, 20, 0);
    screen.act_as_st();
    editor.show_on(20, 0);
    editor.ask_terminal(true);
    for (const char key : c.keys) {
      std::string echo;
      static_cast<void>(editor.take(key, echo));
      screen.show(echo);
      if (editor.measure_due()) {
        editor.measured(LineEditor::ScreenPosition{screen.cursor_row(), screen.answered_column()});
      }
    }
    std::string line(editor.line());
    EXPECT_EQ(line.back(), '6');
    std::erase(line, ' ');  // the screen's text leaves blanks out
    EXPECT_EQ(screen.text(), line);
    EXPECT_EQ(screen.fault(), "");
  }
}

// Characters whose width is sure cost no question: digits, full-width digits,
// Chinese characters. A terminal that does not answer keeps Unicode's widths.
TEST(LineEditor, AsksOnlyWhereTheWidthIsNotSure) {
  for (const WideCharacters& w : {in_utf8, in_gbk}) {
    SCOPED_TRACE(w.charset == Charset::gbk ? "GBK" : "UTF-8");
    const Played played =
        play(w.charset, {{" ", 1}, {"1", 1}, {w.two, 2}, {w.big, 2}, {w.space, 2}}, 10, 0, "",
             "1" + w.two + w.big + w.space + del + "1");
    EXPECT_EQ(played.asked, 0U);
    EXPECT_EQ(played.shown, "1" + w.two + w.big + "1");
  }
  const Played silent = play(Charset::utf8, {{" ", 1}, {emoji_newer, 2}, {"2", 1}, {"6", 1}}, 10, 0,
                             "", "2" + emoji_newer + del + "6", false);
  EXPECT_EQ(silent.shown, "26");
}

// GB18030's four-byte forms of the C1 controls (CSI, OSC, ...), which a
// terminal may act on, are dropped as UTF-8's are; the characters after them
// are kept.
TEST(LineEditor, DropsGb18030sControlCharacters) {
  for (const std::string control :
       {"\x81\x30\x81\x30", "\x81\x30\x83\x37", "\x81\x30\x83\x39", "\x81\x30\x84\x31"}) {
    const Typed typed = type(Charset::gbk, "1" + control + "2" + enter);
    EXPECT_EQ(typed.line, "12\n");
    EXPECT_EQ(typed.echo, "12\n");
  }
  const std::string no_break_space = "\x81\x30\x84\x32";  // U+00A0, the first after them
  EXPECT_EQ(type(Charset::gbk, no_break_space + enter).line, no_break_space + "\n");
}

// Erased back to the end of a full row, the cursor waits on its last column
// as after typing there: Enter then goes to the next row once, with no blank
// row before the game's answer.
TEST(LineEditor, EnterAfterAnEraseToAFullRowsEndLeavesNoBlankRow) {
  for (const std::string& erase : {del + del, ctrl_w, del + del + "3" + del}) {
    SCOPED_TRACE(testing::PrintToString(erase));
    Played played = play(Charset::utf8, {{" ", 1}, {"1", 1}, {"2", 1}, {"3", 1}, {utf8_big, 2}}, 10,
                         0, "11111", "2222 33" + erase + enter);
    played.screen.show(utf8_big);
    EXPECT_EQ(played.screen.cursor_row(), 1U);
    EXPECT_EQ(played.screen.text(1), utf8_big);
  }
}

// A line taller than the screen: the cursor cannot go up past the top row,
// so an erase that ends above it draws the row the line then ends on at the
// top, from its start.
TEST(LineEditor, ErasesALineTallerThanTheScreen) {
  const std::string prompt = utf8_big + utf8_big + utf8_big + utf8_big + utf8_big + utf8_big;
  struct TallCase {
    const char* name;
    std::string keys;
    std::string shown;  // from the top row
  };
  const std::string many(150, '1');
  const TallCase cases[] = {
      {"Ctrl-U, then a number", many + ctrl_u + "100", prompt + "100"},
      {"Ctrl-W, then a number", "5 " + many + ctrl_w + "100", prompt + "5100"},
      {"Backspaces up past the top", many + std::string(140, '\x7f') + "7",
       prompt + std::string(10, '1') + "7"},
  };
  for (const TallCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Played played =
        play(Charset::utf8, {{"1", 1}, {"5", 1}, {" ", 1}, {"0", 1}, {"7", 1}, {utf8_big, 2}}, 20,
             6, prompt, c.keys);
    EXPECT_EQ(played.shown, c.shown);
  }
}

// More text on the row before the line than a line holds (lines handed over
// with the end-of-file key), more than the editor keeps of a row too: an erase
// across rows still goes to the column the line starts on, and nothing is
// kept past the editor's bound, even where the row's rows are too long to
// drop whole (a window 30,000 columns wide; characters carrying 2,047 marks,
// each line drawn in one cell).
TEST(LineEditor, ErasesAfterLongTextBeforeTheLine) {
  struct LongRowCase {
    const char* name;
    std::size_t columns;
    std::string handed_over;  // one line of at most a line's bytes, handed over again and again
    std::size_t lines;
    std::size_t cells_each;  // what each line takes on the screen
  };
  std::string marked = "e";
  for (int i = 0; i < 2047; ++i) {
    marked += "\xcc\x81";  // a combining acute accent
  }
  const std::string digits(LineEditor::max_line, '1');
  const std::vector<LongRowCase> cases{
      {"a line and a bit", 80, digits, 1, LineEditor::max_line},
      {"more than two lines", 80, digits, 3, LineEditor::max_line},
      {"more than the editor keeps", 80, digits, 5, LineEditor::max_line},
      {"rows too long to drop whole", 30000, digits, 6, LineEditor::max_line},
      {"a character with 2,047 marks, six times", 80, marked, 6, 1},
  };
  for (const LongRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(Charset::utf8, {});
    ModelScreen screen({{" ", 1}, {"1", 1}, {"2", 1}, {"3", 1}, {"e", 1}, {"\xcc\x81", 0}},
                       c.columns, 0);
    editor.show_on(c.columns, 0);
    for (std::size_t line = 0; line < c.lines; ++line) {
      std::string echo;
      for (const char key : c.handed_over) {
        static_cast<void>(editor.take(key, echo));
      }
      ASSERT_EQ(editor.take(ctrl_d.front(), echo), Outcome::line);
      ASSERT_EQ(editor.line(), c.handed_over);
      editor.next_line();
      screen.show(echo);
    }
    std::string echo;
    for (const char key : std::string(c.columns + 100, '2') + ctrl_u + "3") {
      static_cast<void>(editor.take(key, echo));
    }
    screen.show(echo);
    ASSERT_EQ(screen.fault(), "");
    EXPECT_EQ(editor.line(), "3");
    const std::size_t before = c.lines * c.cells_each;
    EXPECT_EQ(screen.cursor_column(), (before + 1) % c.columns);
    const std::string shown = screen.text();
    EXPECT_EQ(shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 5)),
              c.handed_over.substr(c.handed_over.size() - 4) + "3");
  }
}

// A new window size: the line is shown again for it, from where its row
// starts, whether the terminal reflowed its rows or kept them; the game's
// answers above stay as they are.
TEST(LineEditor, ShowsTheLineAgainForANewWidth) {
  struct ResizeCase {
    const char* name;
    std::size_t from;
    std::size_t to;
    bool reflows;  // the terminal
    bool hint;     // what its kind suggests
    bool answers;  // says where its cursor stands
    bool gnu_screen;
    std::size_t prompt;
    std::size_t digits;
  };
  const ResizeCase cases[] = {
      {"narrowed, reflowing: the column tells", 80, 40, true, false, true, false, 5, 50},
      {"narrowed, kept: the column tells", 80, 40, false, true, true, false, 5, 50},
      {"widened, reflowing: the column tells", 40, 120, true, false, true, false, 5, 100},
      {"widened, kept: the column tells", 40, 120, false, true, true, false, 5, 100},
      {"narrowed, reflowing, the column the same either way", 80, 40, true, true, true, false, 0,
       100},
      {"narrowed, kept, the column the same either way", 80, 40, false, false, true, false, 0, 100},
      {"narrowed, kept, no answer", 30, 20, false, false, false, false, 5, 10},
      {"widened, reflowing, no answer", 30, 50, true, true, false, false, 5, 70},
      {"narrowed a lot, reflowing", 50, 7, true, false, true, false, 5, 60},
      {"narrowed to a row, kept", 30, 20, false, true, true, false, 5, 10},
      {"GNU screen, narrowed: the line fills its last row", 50, 30, true, false, true, true, 5,
       110},
      {"GNU screen, widened: the line fills its last row", 30, 60, true, false, true, true, 5, 110},
      {"GNU screen, narrowed: the wrap waits before and after", 60, 30, true, false, true, true, 5,
       110},
      {"GNU screen, narrowed: the line ends mid-row", 50, 30, true, false, true, true, 5, 100},
  };
  const std::string answer = utf8_big + utf8_big + "\n";
  const std::vector<ModelScreen::Shape> shapes{{" ", 1}, {"1", 1}, {"7", 1}, {utf8_big, 2}};
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prompt;
    for (std::size_t i = 0; i < c.prompt; ++i) {
      prompt += utf8_big;
    }
    LineEditor editor(Charset::utf8, {});
    ModelScreen screen(shapes, c.from, 0);
    if (c.gnu_screen) {
      screen.act_as_gnu_screen();
    }
    editor.show_on(c.from, 0);
    editor.written(answer + prompt);
    std::string echo = answer + prompt;
    for (const char key : std::string(c.digits, '1')) {
      static_cast<void>(editor.take(key, echo));
    }
    screen.show(echo);
    echo.clear();
    screen.resize(c.to, 0, c.reflows);
    editor.resize(c.to, 0,
                  c.answers ? std::optional(LineEditor::ScreenPosition{screen.cursor_row(),
                                                                       screen.answered_column()})
                            : std::nullopt,
                  c.hint ? LineEditor::OnNewWidth::rewraps : LineEditor::OnNewWidth::keeps_rows,
                  echo);
    for (const char key : ctrl_u + "7") {
      static_cast<void>(editor.take(key, echo));
    }
    screen.show(echo);
    ModelScreen fresh(shapes, c.to, 0);
    fresh.show(answer + prompt + "7");
    EXPECT_EQ(screen.text(), fresh.text());
    EXPECT_EQ(screen.cursor_column(), fresh.cursor_column());
    EXPECT_EQ(screen.fault(), "");
  }
}

// What a new width did to the rows, from the cursor before it (its row counted
// from the row's first on the screen) and after it (where the row's end falls
// at the new width), what the terminal said of its cursor, the screen's row it
// was on before, the terminal's kind and the new height, on 10 columns.
TEST(LineEditor, TellsWhatANewWidthDidToTheRows) {
  using Kind = LineEditor::OnNewWidth;
  using Cursor = LineEditor::Cursor;
  using Position = LineEditor::ScreenPosition;
  struct ReflowCase {
    Kind kind;
    Cursor before;
    Cursor after;
    std::optional<Position> said;
    std::optional<std::size_t> screen_row_before;
    std::size_t rows;
    LineEditor::Reflow want;
    const char* name;
  };
  const Cursor on_2_5{2, 5, false};
  const Cursor on_1_7{1, 7, false};
  const Cursor full_row_end{1, 9, true};
  const std::nullopt_t none = std::nullopt;
  // clang-format off
  const ReflowCase cases[] = {
      {Kind::keeps_rows, on_2_5, on_1_7, none, none, 24, {false, 2, 0}, "kept, as its kind says (xterm)"},
      {Kind::rewraps, on_2_5, on_1_7, none, none, 24, {true, 1, 0}, "rewrapped, as its kind says (tmux)"},
      {Kind::keeps_rows, on_2_5, on_1_7, Position{10, 7}, none, 24, {true, 1, 0}, "rewrapped, as the answer says"},
      {Kind::rewraps, on_2_5, on_1_7, Position{10, 5}, none, 24, {false, 2, 0}, "kept, as the answer says"},
      {Kind::keeps_rows, {2, 7, false}, on_1_7, Position{10, 7}, none, 24, {false, 2, 0}, "an answer alike either way leaves it to the kind"},
      {Kind::keeps_rows, on_2_5, full_row_end, Position{10, 10}, none, 24, {true, 1, 0}, "a column past the last (GNU screen)"},
      {Kind::keeps_rows, on_2_5, full_row_end, Position{10, 0}, none, 24, {true, 2, 0}, "the start of the row below a full one"},
      {Kind::rewraps_to_line_start, on_2_5, on_1_7, none, none, 24, {true, 0, 0}, "to the line's first row, as its kind says (konsole)"},
      {Kind::rewraps_to_line_start, on_2_5, on_1_7, Position{10, 7}, none, 24, {true, 1, 0}, "with its character, as the answer says"},
      {Kind::keeps_rows, on_2_5, on_1_7, Position{3, 5}, 6, 24, {false, 0, 0}, "kept, the cursor gone to the line's first row"},
      {Kind::keeps_rows, on_2_5, on_1_7, Position{3, 5}, 6, 4, {false, 2, 0}, "kept, the cursor on the last row of a lower window"},
      {Kind::rewraps, on_2_5, {5, 3, false}, Position{2, 3}, none, 24, {true, 2, 3}, "rows gone into the history, as the answer says"},
      {Kind::rewraps, on_2_5, {5, 3, false}, none, none, 3, {true, 2, 3}, "rows gone into the history of a low window"},
      // Of a terminal of no kind known, where the answer does not tell, the
      // fewer rows up: nothing above the line is written over either way.
      {Kind::not_known, on_2_5, on_1_7, none, none, 24, {true, 1, 0}, "no kind, no answer, fewer rows rewrapped"},
      {Kind::not_known, on_2_5, {3, 7, false}, none, none, 24, {false, 2, 0}, "no kind, no answer, more rows rewrapped"},
      {Kind::not_known, {1, 5, false}, {2, 5, false}, Position{10, 5}, none, 24, {false, 1, 0}, "no kind, narrower, an answer alike either way"},
      {Kind::not_known, on_2_5, {1, 5, false}, Position{10, 5}, none, 24, {true, 1, 0}, "no kind, wider, an answer alike either way"},
      {Kind::not_known, on_2_5, on_1_7, Position{10, 7}, none, 24, {true, 1, 0}, "no kind, rewrapped, as the answer says"},
      {Kind::not_known, on_2_5, {3, 7, false}, Position{10, 5}, none, 24, {false, 2, 0}, "no kind, kept, as the answer says"},
  };
  // clang-format on
  for (const ReflowCase& c : cases) {
    const LineEditor::Reflow got = LineEditor::reflow({.columns = 10,
                                                       .rows = c.rows,
                                                       .before = c.before,
                                                       .screen_row_before = c.screen_row_before,
                                                       .after = c.after,
                                                       .said = c.said,
                                                       .kind = c.kind});
    EXPECT_EQ(got, c.want) << c.name << ": rewrapped " << got.rewrapped << ", up " << got.up
                           << ", above " << got.above;
  }
}

// Terminals that reflow their rows on a new width place the cursor each in
// its own way: tmux keeps it on its row of the screen, the rows above it
// going into its history, or coming back from it, and the history reflowing
// with the screen; konsole puts it on the first row of its line, on the
// column it was on. Through any number of widths, the game's texts and the
// line stay once each, as one text (editor_trial.hpp checks).
TEST(LineEditor, KeepsTheTextsAndTheLineOnceThroughNewWidths) {
  enum class Terminal { tmux, konsole };
  struct WidthsCase {
    Terminal terminal;
    std::vector<std::size_t> widths;  // the first: where the keys are typed
    std::size_t keys;
  };
  const WidthsCase cases[] = {
      {Terminal::tmux, {70, 30, 50}, 100},  // the line's first rows and the game's go up, then back
      {Terminal::tmux, {80, 20, 80}, 150},  // its first rows go up beyond the game's
      {Terminal::tmux, {70, 33, 71}, 139},  // the screen's top row goes on from the history's
      {Terminal::tmux, {40, 79, 25, 7, 200}, 100},
      {Terminal::konsole, {70, 30, 50}, 100},
      {Terminal::konsole, {80, 20, 80}, 150},
      {Terminal::konsole, {70, 30, 70}, 50},  // one row, then two, then one again
      {Terminal::konsole, {40, 79, 25, 7, 200}, 100},
  };
  for (const WidthsCase& c : cases) {
    SCOPED_TRACE((c.terminal == Terminal::tmux ? "tmux " : "konsole ") +
                 testing::PrintToString(c.widths));
    guess::trial::Setup setup;
    setup.answers = true;
    setup.reflows = true;
    setup.keeps_cursor_row = c.terminal == Terminal::tmux;
    setup.cursor_to_line_start = c.terminal == Terminal::konsole;
    setup.columns = c.widths.front();
    setup.rows = c.terminal == Terminal::tmux ? 24 : 0;
    guess::trial::Trial trial(setup);
    trial.game_writes(utf8_big + utf8_big + "1\n" + utf8_big + "\n");
    ASSERT_TRUE(trial.type(std::string(c.keys, '7'))) << trial.fault();
    for (std::size_t i = 1; i < c.widths.size(); ++i) {
      ASSERT_TRUE(trial.resize(c.widths.at(i))) << trial.fault();
    }
    ASSERT_TRUE(trial.type(ctrl_u + "1")) << trial.fault();
    EXPECT_EQ(trial.line(), "1");
  }
}

// A character whose width no answer could tell (a mark, on a screen one
// column wide) is unsure on its own row alone: a new width must not give the
// widths it may have to the character in its place on the next row.
TEST(LineEditor, ForgetsWhatTheRowBeforeLeftUnsure) {
  const struct {
    const char* name;
    std::string unsure;
  } cases[] = {
      {"a selector", "a\xef\xb8\x8f"},
      {"an accent", "a\xcc\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // tmux, 1 by 11
    guess::trial::Trial trial(
        {.answers = true, .reflows = true, .keeps_cursor_row = true, .columns = 1, .rows = 11});
    const auto right_throughout = [&trial, &c] {
      // Handed over, then the end of input: the game ends the row.
      if (!trial.type(c.unsure + ctrl_d + ctrl_d)) {
        return false;
      }
      // A row of digits that fills 13 columns exactly, then does not.
      trial.game_writes(std::string(5980, '9'));
      return trial.resize(13) && trial.resize(96) && trial.type("1");
    };
    EXPECT_TRUE(right_throughout()) << trial.fault();
  }
}

// On a terminal that draws α one cell wide, α then 大 on a row's last columns
// leave the cursor alike either way, so α's width is a guess. Where the line
// is taller than the screen, a new width reflows only the rows the screen
// still shows, and the cursor's column then tells nothing of α: the line is
// drawn again, and the answer after it tells.
TEST(LineEditor, TellsAGuessedWidthOnlyFromRowsThatReflowedWhole) {
  const std::string gbk_alpha = "\xa6\xc1";  // α
  guess::trial::Trial trial({.charset = Charset::gbk,
                             .answers = true,
                             .disagrees = true,
                             .reflows = true,
                             .columns = 7,
                             .rows = 5});
  ASSERT_TRUE(
      trial.type(gbk_big + "1" + gbk_space + std::string(888, '1') + " " + gbk_alpha + gbk_big))
      << trial.fault();
  ASSERT_TRUE(trial.resize(115)) << trial.fault();
  ASSERT_TRUE(trial.type(ctrl_w)) << trial.fault();
  EXPECT_EQ(trial.line(), gbk_big + "1" + gbk_space + std::string(888, '1') + " ");
}

// On a terminal that draws … one cell wide, … on a row's last column then a
// wide character leave the cursor alike either way, so …'s width is a guess.
// Once the wide character is erased, … typed again, alone as before, takes as
// many cells: the answer after it tells both, where a width of none for the
// second would fit it too (and a guess told so wrongly moved the line).
TEST(LineEditor, TellsAGuessedWidthByTheSameCharacterTypedAgain) {
  const std::string gb18030_four = "\x81\x30\x8a\x30";
  for (const std::size_t columns : {std::size_t{11}, std::size_t{40}}) {
    guess::trial::Trial trial(
        {.charset = Charset::gbk, .answers = true, .disagrees = true, .columns = columns});
    const std::string digits(columns - 2, '1');
    ASSERT_TRUE(trial.type(digits + gbk_ellipsis + gb18030_four)) << trial.fault();
    ASSERT_TRUE(trial.type(del)) << trial.fault();
    ASSERT_TRUE(trial.type(gbk_ellipsis)) << trial.fault();
    ASSERT_TRUE(trial.type("5" + del + del + del + "2")) << trial.fault();
    EXPECT_EQ(trial.line(), std::string(columns - 2, '1') + "2");
  }
}

// … on a row's last column, its width left to the next character to tell,
// ends a line handed over with the end-of-file key, and the game's text
// follows it: the answer after that text tells, so that … typed again is
// measured from where the terminal drew the text.
TEST(LineEditor, TellsAnUnsureWidthByTheGamesTextAfterIt) {
  for (const std::size_t columns : {std::size_t{11}, std::size_t{40}}) {
    guess::trial::Trial trial(
        {.charset = Charset::gbk, .answers = true, .disagrees = true, .columns = columns});
    ASSERT_TRUE(trial.type(std::string(columns - 2, '1') + gbk_ellipsis + ctrl_d)) << trial.fault();
    trial.game_writes(std::string(3 * columns, '9'));
    ASSERT_TRUE(trial.type("a" + gbk_ellipsis)) << trial.fault();
    ASSERT_TRUE(trial.type(del + del + "2")) << trial.fault();
    EXPECT_EQ(trial.line(), "2");
  }
}

// … on a row's last column, where its width is left to the next character
// to tell, ends a line handed over with the end-of-file key: a Backspace on
// the empty line after it erases nothing, and leaves the width to be told.
TEST(LineEditor, LeavesAWidthToBeToldThroughAnEraseOfNothing) {
  // draws … one cell wide
  guess::trial::Trial trial(
      {.charset = Charset::gbk, .answers = true, .disagrees = true, .columns = 11});
  ASSERT_TRUE(
      trial.type(std::string(9, '1') + gbk_ellipsis + ctrl_d + del + "   11111111" + ctrl_w))
      << trial.fault();
  EXPECT_EQ(trial.line(), "   ");
}

// Two … on rows' last columns, on a terminal that draws them one cell wide,
// leave two widths no answer told: the first a guess, as the character after
// it went to the next row either way, the second unsure. A new width that
// reflows the row tells both at once, where only one way of giving each its
// width puts the cursor where the terminal says; where the line is taller
// than the screen, the answer after the line is drawn again does.
TEST(LineEditor, TellsTwoWidthsFromOneAnswer) {
  const std::string gb18030 = "\x81\x30\x8a\x30";  // two cells wide wherever it stands
  const struct {
    const char* name;
    std::size_t rows;
    bool tmux;
  } cases[] = {
      {"the whole line on the screen", 0, false},
      {"tmux, 2 rows", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    guess::trial::Trial trial({.charset = Charset::gbk,
                               .answers = true,
                               .disagrees = true,  // draws … one cell wide
                               .reflows = true,
                               .keeps_cursor_row = c.tmux,
                               .columns = 11,
                               .rows = c.rows});
    const std::string typed =
        std::string(9, '1') + gbk_ellipsis + gb18030 + std::string(7, '1') + gbk_ellipsis;
    // Two rows of the game's text before the line, so that on two rows the
    // line's first rows are above the screen.
    trial.game_writes(std::string(22, '9'));
    const auto right_throughout = [&] {
      return trial.type(typed) && trial.resize(40) && trial.type(del + del + "2");
    };
    EXPECT_TRUE(right_throughout()) << trial.fault();
    EXPECT_EQ(trial.line(), typed.substr(0, typed.size() - 1 - gbk_ellipsis.size()) + "2");
  }
}

// Whatever keys are typed, on screens of every width, the screen shows the
// line the game reads, and the cursor stands right after it (editor_trial.hpp
// says how); the fuzz target plays the same trial on the fuzzer's bytes.
TEST(LineEditor, ScreenShowsTheLineWhateverTheKeys) {
  std::mt19937 random(20261214);
  for (int round = 0; round < 150; ++round) {
    std::string bytes(3 + 2 * std::uniform_int_distribution<std::size_t>(1, 40)(random), '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    }
    if (round % 3 == 0) {
      bytes.at(1) = static_cast<char>(round % 12);  // narrow screens more often
    }
    const std::string fault = guess::trial::play(bytes);
    ASSERT_EQ(fault, "") << testing::PrintToString(bytes);
  }
}

}  // namespace
