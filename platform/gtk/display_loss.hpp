#pragma once
// What happens when the display goes away under the program: the X server
// ends, or the toolkit closes the display.
#include <gdk/gdk.h>

#include <functional>

namespace tillora::platform::gtk {

// Runs `on_lost` when the main thread finds the connection to `display`
// lost, then ends the process with status 1. `on_lost` may not touch the toolkit:
// the connection it would use is gone. For the one display of the process;
// a later call replaces the earlier one's `on_lost`.
void watch_display_loss(GdkDisplay* display, std::function<void()> on_lost);

}  // namespace tillora::platform::gtk
