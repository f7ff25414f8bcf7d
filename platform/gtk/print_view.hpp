#pragma once
// How a web view takes part in printing.
#include <webkit2/webkit2.h>

namespace tillora::platform::gtk {

// Makes the page's own print requests do nothing (no dialog, no job) and
// prints on white paper wherever the page paints no background of its own,
// never in the view's background colour. Before the view loads anything.
void prepare_view_for_printing(WebKitWebView* view);

}  // namespace tillora::platform::gtk
