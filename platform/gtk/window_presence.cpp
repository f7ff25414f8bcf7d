#include "platform/gtk/window_presence.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <initializer_list>

#include "platform/gtk/x11_property.hpp"

namespace tillora::platform::gtk {
namespace {

bool supported(GdkWindow* gdk, const char* hint) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk), gdk_atom_intern_static_string(hint));
}

// _NET_ACTIVE_WINDOW's source indication for a pager or the user's direct
// act; an application's own request (what the toolkit sends) may not take the
// user to another desktop.
constexpr long kSourceUser = 2;
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

std::optional<unsigned long> cardinal(GdkDisplay* display, Window window, const char* name) {
  auto items = x11_property(display, window, name, "CARDINAL", 1);
  if (!items || items->size() != 1) return std::nullopt;
  return items->front();
}

// A request to the window manager, sent to the root window as EWMH asks.
void send_to_window_manager(Display* x, Window root, Window about, Atom type, std::initializer_list<long> values) {
  XClientMessageEvent message{};
  message.type = ClientMessage;
  message.window = about;
  message.message_type = type;
  message.format = 32;
  int i = 0;
  for (long value : values) message.data.l[i++] = value;
  XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, reinterpret_cast<XEvent*>(&message));
}

}  // namespace

bool display_places_windows(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

bool shown_by_toolkit(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  return (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)) == 0;
}

std::optional<bool> hidden_by_window_manager(GdkWindow* gdk) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !supported(gdk, "_NET_WM_STATE_HIDDEN")) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(gdk);
  const Atom hidden = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_HIDDEN");
  const auto states = x11_property(display, gdk_x11_window_get_xid(gdk), "_NET_WM_STATE", "ATOM", 64);
  return states && std::ranges::find(*states, hidden) != states->end();
}

bool ask_activation_for_user(GdkWindow* gdk, guint32 time) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !supported(gdk, "_NET_ACTIVE_WINDOW")) return false;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = gdk_x11_display_get_xdisplay(display);
  const Window window = gdk_x11_window_get_xid(gdk);
  const Window root = gdk_x11_window_get_xid(gdk_screen_get_root_window(gdk_window_get_screen(gdk)));
  gdk_x11_display_error_trap_push(display);
  // A window manager activates no window on another desktop, as a pager
  // does not ask it to: the pager goes to the desktop first.
  if (supported(gdk, "_NET_CURRENT_DESKTOP") && supported(gdk, "_NET_WM_DESKTOP")) {
    const auto on = cardinal(display, window, "_NET_WM_DESKTOP");
    const auto current = cardinal(display, root, "_NET_CURRENT_DESKTOP");
    if (on && current && *on != kAllDesktops && *on != *current)
      send_to_window_manager(x, root, root, gdk_x11_get_xatom_by_name_for_display(display, "_NET_CURRENT_DESKTOP"),
                             {static_cast<long>(*on), static_cast<long>(time)});
  }
  send_to_window_manager(x, root, window, gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"),
                         {kSourceUser, static_cast<long>(time), None});
  XFlush(x);
  gdk_x11_display_error_trap_pop_ignored(display);
  return true;
}

}  // namespace tillora::platform::gtk
