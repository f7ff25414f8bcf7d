#include "platform/gtk/window_presence.hpp"

#include <gdk/gdkx.h>

namespace tillora::platform::gtk {

bool display_places_windows(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

bool shown_by_toolkit(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  return (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)) == 0;
}

}  // namespace tillora::platform::gtk
