#include "terminal_answers.hpp"

#include <algorithm>
#include <string_view>

namespace guess::terminal {
namespace {

constexpr char escape = '\x1b';
// Past it, no answer of the terminal's: xterm's device attributes alone take
// 35 bytes (ESC [ ? 64 ; 1 ; 2 ; 6 ; 9 ; 15 ; … c), and grow with its features.
constexpr std::size_t longest = 256;

}  // namespace

bool AnswerReader::take(char byte, std::string& keys) {
  if (owed_ == 0) {
    keys += byte;  // no answer to come: what looks like one was typed
    return false;
  }
  if (!parse(byte, keys)) {
    return false;
  }
  --owed_;
  if (owed_ > 0) {
    position_.reset();  // the fence of a question given up
  }
  return owed_ == 0;
}

bool AnswerReader::parse(char byte, std::string& keys) {
  if (pending_.empty() && byte != escape) {
    keys += byte;
    return false;
  }
  pending_ += byte;
  const auto last = static_cast<unsigned char>(byte);
  if (pending_.size() == 1) {
    return false;
  }
  if (pending_.size() == 2 ? byte != '[' : !(last >= 0x20 && last <= 0x7E)) {
    // No control sequence: keys, and the byte taken anew.
    pending_.pop_back();
    keys += pending_;
    pending_.clear();
    return parse(byte, keys);
  }
  if (pending_.size() == 2 || last < 0x40) {  // parameters and intermediates
    if (pending_.size() > longest) {
      keys += pending_;
      pending_.clear();
    }
    return false;
  }
  const std::string_view parameters = std::string_view(pending_).substr(2, pending_.size() - 3);
  const bool fence = byte == 'c' && parameters.starts_with('?');
  if (const auto position = byte == 'R' ? read_position(parameters) : std::nullopt) {
    position_ = position;
  } else if (!fence) {
    keys += pending_;
  }
  pending_.clear();
  return fence;
}

std::optional<LineEditor::ScreenPosition> AnswerReader::read_position(std::string_view parameters) {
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
      return std::nullopt;
    }
  }
  if (number != &column || digits == 0) {
    return std::nullopt;
  }
  return LineEditor::ScreenPosition{row - std::min<std::size_t>(row, 1),
                                    column - std::min<std::size_t>(column, 1)};
}

}  // namespace guess::terminal
