#pragma once
// Loading the hosted page with frames of other origins blocked while it keeps
// failing (see platform/crash_loop_guard.hpp): the web engine's content
// filter, compiled ahead so that it is in place before the next reload.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_window.hpp"

namespace tillora::platform::gtk {

// Counts the ends of the view's web process, compiles the filter into
// `store_directory`. The handle's home origin must be filled in.
void block_frames_on_crash_loops(const std::shared_ptr<WindowHandle>& handle, const std::string& store_directory);

// A failed load of the hosted page, which counts as an end does. Call before
// the page is loaded again.
void note_failed_load(WebKitWebView* view);

}  // namespace tillora::platform::gtk
