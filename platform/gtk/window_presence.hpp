#pragma once
// What the window system lets a client know about its own window. X11 keeps
// the window manager's ICCCM state and frame position on the server; Wayland
// tells a client neither where its window is nor lets it say, and there the
// toolkit's own record of the surface is all there is.
#include <gtk/gtk.h>

#include <optional>

namespace tillora::platform::gtk {

// Whether the display reports window positions and obeys moves.
bool display_places_windows(GdkDisplay* display);
// Shown, as the toolkit knows it: mapped, neither withdrawn nor minimised.
bool shown_by_toolkit(GtkWindow* window);
// Whether an X11 window manager keeps the window out of sight on every
// desktop (_NET_WM_STATE_HIDDEN): minimised, where the ICCCM iconic state is
// also that of a window on another desktop. Nothing when the window manager
// does not keep that state.
std::optional<bool> hidden_by_window_manager(GdkWindow* gdk);
// Asks an X11 window manager that takes _NET_ACTIVE_WINDOW to activate the
// window as the user's own request, at `time`: one that honours it also
// switches to the window's desktop and restores it. False where there is no
// such window manager to ask.
bool ask_activation_for_user(GdkWindow* gdk, guint32 time);

}  // namespace tillora::platform::gtk
