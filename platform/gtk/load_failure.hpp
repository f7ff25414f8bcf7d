#pragma once
// When the hosted application's page cannot be loaded (nothing answers, the
// connection is refused, its certificate does not verify, a gateway before it
// answers that it cannot reach it): a plain notice in the window that says
// why, with a button that tries again at once, and another try by itself
// after a growing delay until the page loads.
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/gtk_window.hpp"

namespace tillora::platform::gtk {

// Connects the view's load-failure handling. The handle's start URL and home
// origin must be filled in.
void retry_failed_loads(const std::shared_ptr<WindowHandle>& handle);

// True for the notice page the view is about to show in place of the
// hosted page; the navigation guard lets it through.
bool is_load_failure_notice(WebKitWebView* view, const char* uri);

}  // namespace tillora::platform::gtk
