#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "line_editor.hpp"

namespace guess::terminal {

// The terminal's answers among the keys typed, byte by byte. The game asks
// where the cursor stands (ESC [ 6 n) with the device attributes (ESC [ c)
// right after, as a fence: the position answer (ESC [ row ; column R) is the
// terminal's only where the fence's answer (ESC [ ? … c) follows it, so that
// one typed or pasted before it (xterm's Shift-F3 sends ESC [ 1 ; 2 R) is
// dropped, and answers that come after a question was given up do not answer
// the next one.
class AnswerReader {
 public:
  // A question was written: its answers are owed.
  void asked() {
    ++owed_;
    position_.reset();
  }
  // Whether the answers to a question written are still to come.
  [[nodiscard]] bool owed() const { return owed_ > 0; }

  // Takes one byte from the terminal; `keys` gets those that turn out to be
  // keys, in their order (all of them while no answer is owed). Whether it
  // ended the answers to the last question asked: answer() then says them.
  bool take(char byte, std::string& keys);

  // Where the cursor stood, from 0, as the answers to the last question said;
  // none where the terminal answered the fence alone.
  [[nodiscard]] std::optional<LineEditor::ScreenPosition> answer() const { return position_; }

 private:
  // Takes a byte as take() does, a position kept; whether it ended a fence.
  bool parse(char byte, std::string& keys);
  [[nodiscard]] static std::optional<LineEditor::ScreenPosition> read_position(
      std::string_view parameters);

  std::string pending_;   // a control sequence under way
  std::size_t owed_ = 0;  // questions whose fence has not come yet
  std::optional<LineEditor::ScreenPosition> position_;
};

}  // namespace guess::terminal
