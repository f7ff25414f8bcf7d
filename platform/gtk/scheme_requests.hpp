#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/web_types.hpp"

namespace tillora::platform::gtk {

using Poster = std::function<bool(std::function<void()>)>;

// Hands the request over at once, its headers read and its body left for the
// receiver to read when its checks allow, with a responder that finishes it on
// the main thread, whichever thread answers.
void read_scheme_request(WebKitURISchemeRequest* request, std::string webview_label, Poster post,
                         const std::function<void(SchemeRequest, SchemeResponder)>& deliver);

}  // namespace tillora::platform::gtk
