#pragma once
// Waiting in the in-process tests: the default main context turns while a
// condition is awaited, so that the web view and its processes can act.
#include <glib.h>

namespace tillora::platform::gtk::testing {

// Long enough for a web process to start on a loaded machine; no test waits
// this long when things work.
constexpr gint64 kPatienceUs = 30 * G_USEC_PER_SEC;

// Turns the loop until `done()` holds or the patience runs out; what `done()` says then.
template <typename Done>
bool spin_until(Done done) {
  const gint64 deadline = g_get_monotonic_time() + kPatienceUs;
  while (!done() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return done();
}

// Turns the loop for `microseconds`.
inline void spin_for(gint64 microseconds) {
  const gint64 until = g_get_monotonic_time() + microseconds;
  while (g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

}  // namespace tillora::platform::gtk::testing
