#include "platform/gtk/window_behaviour.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

namespace tillora::platform::gtk {
namespace {

constexpr const char* kLeftOutKey = "tillora-left-out-actions";
constexpr double kZoomStep = 1.1;
constexpr double kZoomMin = 0.3;
constexpr double kZoomMax = 5.0;

// GDK reads a set that holds GDK_FUNC_ALL as "all but the others named".
// The toolkit sets the functions itself at realize for a window that cannot
// be closed, so this handler, run after it, names close too.
void on_realize(GtkWidget* widget, gpointer) {
  const auto left_out = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), kLeftOutKey));
  if (GdkWindow* window = gtk_widget_get_window(widget))
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_ALL | left_out));
}

gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  constexpr auto kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  // Shift is allowed for the plus that most layouts type with it.
  if ((event->state & kModifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(data);
  const double level = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(view, std::min(level * kZoomStep, kZoomMax));
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(view, std::max(level / kZoomStep, kZoomMin));
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void limit_window_actions(GtkWindow* window, const WindowOptions& options) {
  guint left_out = 0;
  if (!options.maximizable) left_out |= GDK_FUNC_MAXIMIZE;
  if (!options.minimizable) left_out |= GDK_FUNC_MINIMIZE;
  if (left_out == 0) return;
  if (!options.closable) left_out |= GDK_FUNC_CLOSE;
  g_object_set_data(G_OBJECT(window), kLeftOutKey, GUINT_TO_POINTER(left_out));
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), nullptr);
}

void apply_zoom_keys(GtkWindow* window, WebKitWebView* view, const WindowOptions& options) {
  if (!options.zoom_hotkeys) return;
  // Ahead of the window's own handling, which hands the key to the page;
  // disconnected when the view goes.
  g_signal_connect_object(window, "key-press-event", G_CALLBACK(on_zoom_key), view, static_cast<GConnectFlags>(0));
}

}  // namespace tillora::platform::gtk
