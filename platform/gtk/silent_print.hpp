#pragma once
// Printing what a web view shows to the default printer, with no dialog.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// Prints the view's page on the default printer with fresh print settings,
// with no dialog, at zero margins on `media` and `lengths` (see silent_print_page), white
// where the page paints nothing. `started` is told once the operation has
// been started ("failed" when it reports failure while being started, and at
// once when the view's web process ends before it has been started). Prints
// and renders of one view run one after another (see print_queue.hpp).
void print_webview_silently(WebKitWebView* view, const std::optional<MediaSize>& media,
                            const std::optional<LengthRange>& lengths, std::function<void(PrintStart)> started);

}  // namespace tillora::platform::gtk
