#include "platform/gtk/display_loss.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>

#include "platform/log/log.hpp"

namespace tillora::platform::gtk {
namespace {

// Xlib's handler takes no data of its own.
std::function<void()>& lost_work() {
  static std::function<void()> work;
  return work;
}

[[noreturn]] void end_with_lost_display() {
  log::process_log().write(log::Level::error, "display", "the connection to the display was lost");
  // The work belongs to the main thread, which owns the loop's context while
  // the loop runs; found lost on another thread, the process ends without it.
  if (auto& work = lost_work(); work && g_main_context_is_owner(g_main_context_default())) work();
  std::fflush(stdout);
  std::fflush(stderr);
  // The toolkit's own exit would talk to the display again.
  _exit(1);
}

// Replaces the toolkit's handler, which ends the process at once. Xlib ends
// it anyway when this returns, so it never does.
int on_io_error(Display*) { end_with_lost_display(); }

void on_closed(GdkDisplay*, gboolean, gpointer) { end_with_lost_display(); }

}  // namespace

void watch_display_loss(GdkDisplay* display, std::function<void()> on_lost) {
  lost_work() = std::move(on_lost);
  if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(on_io_error);
  g_signal_connect(display, "closed", G_CALLBACK(on_closed), nullptr);
}

}  // namespace tillora::platform::gtk
