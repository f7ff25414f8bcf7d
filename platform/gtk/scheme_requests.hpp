#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/web_types.hpp"

namespace tillora::platform::gtk {

using Poster = std::function<bool(std::function<void()>)>;

// Reads the request (its body asynchronously, so a large upload never blocks
// the main loop) and hands it over with a responder that finishes it on the
// main thread, whichever thread answers.
void read_scheme_request(WebKitURISchemeRequest* request, std::string webview_label, Poster post,
                         std::function<void(SchemeRequest, SchemeResponder)> deliver);

}  // namespace tillora::platform::gtk
