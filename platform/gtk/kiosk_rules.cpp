#include "platform/gtk/kiosk_rules.hpp"

namespace tillora::platform::gtk {
namespace {

// Handled, with no menu shown: the page still gets its contextmenu event.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// Only a change that takes full screen away is answered, so a window manager
// that will not keep the window full screen is asked once per change, not in
// a loop.
gboolean back_to_fullscreen(GtkWidget* window, GdkEventWindowState* event, gpointer) {
  const bool left = (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
                    (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0;
  if (left && (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) == 0) gtk_window_fullscreen(GTK_WINDOW(window));
  return FALSE;
}

}  // namespace

void apply_kiosk_rules(WindowHandle& handle, const WindowSpec& spec) {
  handle.keep_fullscreen = spec.keep_fullscreen;
  handle.refuse_close = spec.refuse_close;
  if (!spec.context_menu) g_signal_connect(handle.view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  if (spec.keep_fullscreen)
    g_signal_connect(handle.window, "window-state-event", G_CALLBACK(back_to_fullscreen), nullptr);
}

}  // namespace tillora::platform::gtk
