#pragma once
// Reading a property of an X window, as the window manager's state is read.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>
#include <vector>

namespace tillora::platform::gtk {

// The 32-bit items of `window`'s property `name` of type `type` (both named),
// at most `most` of them; none when the window has no such property or is
// gone (the X error is trapped).
std::optional<std::vector<unsigned long>> x11_property(GdkDisplay* display, Window window, const char* name,
                                                       const char* type, long most);

}  // namespace tillora::platform::gtk
