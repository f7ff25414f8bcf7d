#pragma once
// The window's side of the web-process module (platform/gtk/web_process/):
// loading it into the context's web processes, and handing what it reports of
// the view's frames to the view's top-frame rules.
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/gtk_window.hpp"

namespace tillora::platform::gtk {

// The module's folder beside the backend module. Without the module the top
// frame keeps the hosted page: nothing then shows what the top frame asked.
void load_frame_reporter(WebKitWebContext* context);

// Connects the view's messages from the module to the handle's top_frame rules.
void hear_frame_reports(const std::shared_ptr<WindowHandle>& handle);

}  // namespace tillora::platform::gtk
