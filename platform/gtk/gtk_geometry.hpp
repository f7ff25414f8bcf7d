#pragma once
// Window geometry on the toolkit's side, in physical pixels. Under an X11
// window manager the frame has side and bottom borders as well as a title
// bar, so a window's size is kept as its content area (the web view) and its
// position as the frame's top-left: both come back exactly as they were read.
#include <optional>

#include "platform/geometry.hpp"
#include "platform/gtk/gtk_window.hpp"

namespace tillora::platform::gtk {

// The web view's size; what the window manager has granted the window, less
// the window's own chrome (a menu bar above the view, say).
PhysicalSize content_size_of(const WindowHandle& handle);
// The logical height of what sits above the web view (a menu bar, say).
int chrome_above_content(const WindowHandle& handle);
// Gives a new window, once its content is packed, the configured default
// size and size limits as sizes of its web view, and keeps the limits in the
// handle so that later hints carry them along.
void apply_content_size_limits(WindowHandle& handle, LogicalSize size, const std::optional<LogicalSize>& min_size,
                               const std::optional<LogicalSize>& max_size);
// Sizes the window so that its web view gets `size`.
void resize_content(WindowHandle& handle, PhysicalSize size);
// Puts the frame's top-left corner at `position`, marked as given by the user
// so that the window manager keeps it rather than placing the window itself.
void place_frame(WindowHandle& handle, PhysicalPosition position);

}  // namespace tillora::platform::gtk
