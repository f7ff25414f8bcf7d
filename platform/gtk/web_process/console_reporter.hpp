#pragma once
// Hands each page's console messages, uncaught errors and unhandled
// rejections to the window, which writes them to the log. The level the log
// writes is filtered here already, and a page that logs in a loop is cut to a
// rate here too, so a flood costs no more than a trickle between processes.
#include <webkit2/webkit-web-extension.h>

namespace tillora::platform::gtk {

void report_console_messages(WebKitWebExtension* extension);

}  // namespace tillora::platform::gtk
