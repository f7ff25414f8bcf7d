#pragma once
// What a window offers beyond its size and decorations: which of maximise,
// minimise and close the window manager offers, and whether Ctrl+plus,
// Ctrl+minus and Ctrl+0 zoom the page.
#include <webkit2/webkit2.h>

#include "platform/window_spec.hpp"

namespace tillora::platform::gtk {

// Before the window is realized: the window manager is told, once it is,
// which of its actions the options leave out.
void limit_window_actions(GtkWindow* window, const WindowOptions& options);

// With the options' zoom keys on, the keys zoom the view before the page sees
// them; off, they are left to the page.
void apply_zoom_keys(GtkWindow* window, WebKitWebView* view, const WindowOptions& options);

}  // namespace tillora::platform::gtk
