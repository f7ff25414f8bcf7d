#pragma once
// What the window system lets a client know about its own window. X11 keeps
// the window manager's ICCCM state and frame position on the server; Wayland
// tells a client neither where its window is nor lets it say, and there the
// toolkit's own record of the surface is all there is.
#include <gtk/gtk.h>

namespace tillora::platform::gtk {

// Whether the display reports window positions and obeys moves.
bool display_places_windows(GdkDisplay* display);
// Shown, as the toolkit knows it: mapped, neither withdrawn nor minimised.
bool shown_by_toolkit(GtkWindow* window);

}  // namespace tillora::platform::gtk
