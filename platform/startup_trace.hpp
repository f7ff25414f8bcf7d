#pragma once
// A test build prints the monotonic time of each start-up step to standard
// error when TILLORA_TEST_TRACE_STARTUP is set, so that the start-up benchmark
// can show where the time from exec to the first page goes. The clock is the
// one the benchmark reads before it launches the program. A release build
// prints nothing and reads nothing.
#ifdef TILLORA_TEST_HOOKS
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace tillora::platform {

#ifdef TILLORA_TEST_HOOKS
inline void trace_startup(const char* step) {
  static const bool on = [] {
    const char* value = std::getenv("TILLORA_TEST_TRACE_STARTUP");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  if (!on) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "tillora-trace: %lld.%06ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, step);
}
#else
constexpr void trace_startup(const char*) {}
#endif

}  // namespace tillora::platform
