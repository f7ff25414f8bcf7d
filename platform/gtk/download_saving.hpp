#pragma once
// The web view's downloads: the hosted page's own, started in the top frame
// of the window `main` on the user's act, are saved to the user's download
// folder under a free, plain name, readable by the user alone; every other
// one is cancelled before it writes anything. DownloadRules decides which.
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/gtk_window.hpp"

namespace tillora::platform::gtk {

// Lets the context's download handler find the window a download's view is in.
void follow_downloads_of(const std::shared_ptr<WindowHandle>& handle);

// Connects the context's download handler.
void guard_downloads(WebKitWebContext* context);

// A response the view would save rather than show: an attachment, or a type
// it cannot show.
bool is_download_response(WebKitResponsePolicyDecision* decision);
// Lets such a response become a download when the rules would save it, and
// refuses it otherwise.
void decide_download_response(WindowHandle& handle, WebKitResponsePolicyDecision* decision);

}  // namespace tillora::platform::gtk
