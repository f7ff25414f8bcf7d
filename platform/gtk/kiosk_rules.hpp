#pragma once
// What a window description's kiosk settings ask of the web view and the window
// beyond their creation: right-click opens nothing, and a window kept full
// screen goes back to it whenever the window manager takes it out.
#include "platform/gtk/gtk_window.hpp"
#include "platform/window_spec.hpp"

namespace tillora::platform::gtk {

// Before the window is shown.
void apply_kiosk_rules(WindowHandle& handle, const WindowSpec& spec);

}  // namespace tillora::platform::gtk
