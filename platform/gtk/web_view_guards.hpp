#pragma once
// What keeps a web view to the hosted application: which navigations it
// takes, no second window, only the hosted page's own downloads, no dropped
// files opened, and a page again after its content process ended.
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/gtk_window.hpp"

namespace tillora::platform::gtk {

// Connects the view's navigation, window, drop and process signals. The
// handle's start URL, home origin and drag_drop setting must be filled in.
void guard_web_view(const std::shared_ptr<WindowHandle>& handle);

}  // namespace tillora::platform::gtk
