#pragma once
// Printing what a web view shows to the default printer, with no dialog.
#include <webkit2/webkit2.h>

#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// Starts printing the view's page on the default printer with fresh print
// settings and the default printer's paper at zero margins. Returns at once;
// "failed" only when the operation reports failure while it is being started.
PrintStart print_webview_silently(WebKitWebView* view);

// Makes the page's own print requests do nothing: no dialog, no job.
void refuse_page_print_requests(WebKitWebView* view);

}  // namespace tillora::platform::gtk
