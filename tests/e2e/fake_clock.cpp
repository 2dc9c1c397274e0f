// Preloaded into the game (LD_PRELOAD) by the end-to-end tests of its clock:
// the system's clock then reads the second in GUESS_FAKE_CLOCK, or, where that
// is "fail", fails with EOVERFLOW, as a 32-bit time_t's clock does past 2038.
// Every other clock is the C library's own.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

// Built as the game is, with a 64-bit time_t: where the C library's own
// clock_gettime has a 32-bit one, the 64-bit one has a name of its own.
constexpr const char* libc_name = sizeof(std::time_t) > sizeof(long) ? "__clock_gettime64"
                                                                     : "clock_gettime";

}  // namespace

// The declaration in <time.h> gives the definition the name the game calls.
extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept {
  const char* const fake = std::getenv("GUESS_FAKE_CLOCK");
  if (clock != CLOCK_REALTIME || fake == nullptr) {
    const auto libc = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, libc_name));
    return libc(clock, now);
  }
  if (std::strcmp(fake, "fail") == 0) {
    errno = EOVERFLOW;
    return -1;
  }
  now->tv_sec = static_cast<std::time_t>(std::strtoll(fake, nullptr, 10));
  now->tv_nsec = 0;
  return 0;
}
