#pragma once
// The window's side of the pages' console messages: what the web-process
// module hands over goes to the process's log, which cleans and limits it.
#include <webkit2/webkit2.h>

namespace tillora::platform::gtk {

void log_page_messages(WebKitWebView* view);

}  // namespace tillora::platform::gtk
