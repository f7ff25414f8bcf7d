/*
 * Checks the sentence that reports which displays GTK tried, built from environment variables.
 * Each case is a map that plays the environment, handed over as a lookup function, so the
 * process's own variables need not change. The whole sentence is compared, so its wording, order
 * and quoting are all fixed here.
 */
#include "platform/gtk/display_attempt.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tillora::platform::gtk {
namespace {

// The lookup gives null for a name that is not in the map, as getenv does for an unset variable.
std::string describe(const std::map<std::string, std::string>& vars) {
  return describe_display_attempt([&](const char* name) -> const char* {
    auto found = vars.find(name);
    return found == vars.end() ? nullptr : found->second.c_str();
  });
}

struct Case {
  std::map<std::string, std::string> env;
  const char* expected;
};

TEST(DisplayAttempt, NamesEveryDisplayTriedInTheToolkitsOrder) {
  // A backend listed twice is told once: x11,wayland,x11 gives X11 and then Wayland, while the
  // closing part repeats the list as it was set.
  const Case cases[] = {
      {{},
       "tried the Wayland display \"wayland-0\" (WAYLAND_DISPLAY unset) with XDG_RUNTIME_DIR unset, then the X11 "
       "display, with DISPLAY unset; GDK_BACKEND unset"},
      {{{"GDK_BACKEND", "wayland"}, {"XDG_RUNTIME_DIR", "/tmp/gone"}},
       "tried the Wayland display \"wayland-0\" (WAYLAND_DISPLAY unset) in XDG_RUNTIME_DIR \"/tmp/gone\"; "
       "GDK_BACKEND=wayland"},
      {{{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "/var/tmp/rt/wl-1"}},
       "tried the Wayland display \"/var/tmp/rt/wl-1\"; GDK_BACKEND=wayland"},
      {{{"GDK_BACKEND", "x11"}, {"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "wayland-1"}},
       "tried the X11 display \":7\"; GDK_BACKEND=x11"},
      {{{"GDK_BACKEND", "x11,wayland,x11"}, {"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "w"}, {"XDG_RUNTIME_DIR", "/r"}},
       "tried the X11 display \":7\", then the Wayland display \"w\" in XDG_RUNTIME_DIR \"/r\"; "
       "GDK_BACKEND=x11,wayland,x11"},
      {{{"GDK_BACKEND", "broadway"}}, "tried the \"broadway\" backend; GDK_BACKEND=broadway"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.env), c.expected);
}

}  // namespace
}  // namespace tillora::platform::gtk
