#pragma once
// Printing what a web view shows to the default printer, with no dialog.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// Prints the view's page on the default printer with fresh print settings,
// with no dialog, at zero margins on paper as wide as `media` and as long as
// the content up to `media`'s length (see silent_print_page). `started` is
// told once the operation has been started ("failed" when the page could not
// be measured or the operation reports failure while being started). Prints
// and renders of one view run one after another (see print_queue.hpp).
void print_webview_silently(WebKitWebView* view, const std::optional<MediaSize>& media,
                            std::function<void(PrintStart)> started);

}  // namespace tillora::platform::gtk
