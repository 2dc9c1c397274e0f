// The game's streams on Windows: the standard handles, read and written with
// ReadFile and WriteFile, and a console with ReadConsoleW and WriteConsoleW.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "system_streams.hpp"
#include "texts.hpp"

namespace guess {
namespace {

// The code page of the game's bytes, in which a console's UTF-16 is written.
UINT byte_code_page() { return text::byte_charset == Charset::gbk ? 936U : CP_UTF8; }

// The error in the words a Linux build would use for it, so that one message
// reads the same on both; Windows' own text may be in the system's language.
std::string describe(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // what Wine reports for a Unix pipe nobody reads
      return "Broken pipe";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    default:
      return "Windows error " + std::to_string(error);
  }
}

// What ends input at the start of a line on a console: Ctrl+Z, as on Windows,
// and Ctrl+D, for Wine's console on a Unix terminal, which hands Ctrl+D over
// as it is but leaves Ctrl+Z to the terminal, whose suspend key it usually is.
bool ends_console_input(char first) { return first == '\x1a' || first == '\x04'; }

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

BlockRead read_file(HANDLE source, char* data, std::size_t size) {
  DWORD got = 0;
  if (ReadFile(source, data, static_cast<DWORD>(size), &got, nullptr) == 0) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone has ended, as a Unix pipe does.
    return {0, error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? "" : describe(error)};
  }
  return {got, {}};
}

// Writes all of [data, data + size) with `write_some` (WriteFile or
// WriteConsoleW), which may write a part; the reason if it could not.
template <typename Unit, typename WriteSome>
std::string write_all(const Unit* data, std::size_t size, WriteSome write_some) {
  while (size > 0) {
    DWORD put = 0;
    if (write_some(data, static_cast<DWORD>(size), &put) == 0) {
      return describe(GetLastError());
    }
    if (put == 0) {
      return "nothing was written";
    }
    data += put;
    size -= put;
  }
  return {};
}

}  // namespace

SystemHandle standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }
SystemHandle standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }
SystemHandle standard_error() { return GetStdHandle(STD_ERROR_HANDLE); }

// A console, not any character device: NUL is one too, and has no console mode.
bool is_screen(SystemHandle handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// What a console's input keeps from one read for the next.
struct SystemInput::Screen {
  bool at_line_start = true;  // whether the next key starts a line
  // The first half of a surrogate pair that a read split from its second.
  wchar_t held_surrogate = 0;
};

// A console is written with WriteConsoleW, and keeps nothing between writes.
struct SystemOutput::Screen {};

// What is typed on a console is read as UTF-8, in which every character the
// player can type stays whole: a keycap 1️⃣ that GBK turned into "1??" would
// read as the guess 1 and then the close key.
SystemInput::SystemInput(SystemHandle source, bool screen)
    : ByteInput(screen ? Charset::utf8 : text::byte_charset),
      source_(source),
      screen_(screen ? std::make_unique<Screen>() : nullptr) {}
SystemInput::~SystemInput() = default;

BlockRead SystemInput::read_block(char* data, std::size_t size) {
  if (!screen_) {
    return read_file(source_, data, size);
  }
  Screen& console = *screen_;
  // Each UTF-16 unit takes at most three bytes in UTF-8: ask for few enough
  // that they fit. The game always asks for a
  // whole block; anything less is refused rather than overrun.
  std::array<wchar_t, block_size / 3> text{};
  if (size < 3 * text.size()) {
    return {0, "a console is read a whole block at a time"};
  }
  const DWORD wanted = static_cast<DWORD>(text.size()) - 1;  // room for a held surrogate
  DWORD units = 0;
  if (console.held_surrogate != 0) {
    text[0] = console.held_surrogate;
    console.held_surrogate = 0;
    units = 1;
  }
  DWORD got = 0;
  if (ReadConsoleW(source_, text.data() + units, wanted, &got, nullptr) == 0) {
    return {0, describe(GetLastError())};
  }
  units += got;
  if (got == 0) {
    return {};
  }
  // A pair that this read split is kept whole for the next.
  if (units > 1 && is_high_surrogate(text[units - 1])) {
    console.held_surrogate = text[--units];
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(units), data,
                                        static_cast<int>(size), nullptr, nullptr);
  if (bytes <= 0) {
    return {0, describe(GetLastError())};
  }
  const bool ends = console.at_line_start && ends_console_input(data[0]);
  console.at_line_start = data[bytes - 1] == '\n';
  return ends ? BlockRead{} : BlockRead{static_cast<std::size_t>(bytes), {}};
}

SystemOutput::SystemOutput(SystemHandle target, bool screen)
    : ByteOutput(text::byte_charset),
      target_(target),
      screen_(screen ? std::make_unique<Screen>() : nullptr) {}
SystemOutput::~SystemOutput() = default;

bool SystemOutput::write_block(const char* data, std::size_t size) {
  // Lines end in CR LF, the platform's line break, in one write with the rest.
  std::array<char, 2 * buffer_size> lines{};  // room for a CR before every LF
  if (size > buffer_size) {                   // more than flush() ever hands over would not fit
    fail("a write of " + std::to_string(size) + " bytes is more than the buffer holds");
    return false;
  }
  std::size_t length = 0;
  for (const char* c = data; c != data + size; ++c) {
    if (*c == '\n') {
      lines[length++] = '\r';
    }
    lines[length++] = *c;
  }
  std::string failure;
  if (!screen_) {
    failure =
        write_all(lines.data(), length, [this](const char* part, DWORD length_of_part, DWORD* put) {
          return WriteFile(target_, part, length_of_part, put, nullptr);
        });
  } else {
    std::array<wchar_t, 2 * buffer_size> text{};
    const int units =
        MultiByteToWideChar(byte_code_page(), 0, lines.data(), static_cast<int>(length),
                            text.data(), static_cast<int>(text.size()));
    failure = units <= 0
                  ? describe(GetLastError())
                  : write_all(text.data(), static_cast<std::size_t>(units),
                              [this](const wchar_t* part, DWORD length_of_part, DWORD* put) {
                                return WriteConsoleW(target_, part, length_of_part, put, nullptr);
                              });
  }
  if (!failure.empty()) {
    fail(std::move(failure));
    return false;
  }
  return true;
}

// FILETIME counts 100 ns ticks from 1601 in 64 bits: it runs past 2038, and
// reading it cannot fail.
ClockReading read_clock() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32U) | now.dwLowDateTime;
  constexpr std::int64_t ticks_per_second = 10'000'000;
  constexpr std::int64_t seconds_from_1601_to_1970 = 11'644'473'600;
  return {static_cast<std::int64_t>(ticks / ticks_per_second) - seconds_from_1601_to_1970, {}};
}

namespace {
BOOL WINAPI on_console_control(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  return FALSE;  // the system's default for the rest (closing the console, logging off)
}
}  // namespace

void end_as_interrupted_on_ctrl_c() { SetConsoleCtrlHandler(on_console_control, TRUE); }

}  // namespace guess
