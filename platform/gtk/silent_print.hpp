#pragma once
// Printing what a web view shows to the default printer, with no dialog.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// Prints the view's page on the default printer with fresh print settings and
// `media` as paper at zero margins, with no dialog. `started` is
// told once the operation has been started ("failed" only when it reports
// failure while being started). The web engine keeps one print operation per
// page, so a print asked for while one runs on the same view starts when that
// one has finished; a view destroyed first drops the waiting requests unrun.
void print_webview_silently(WebKitWebView* view, const std::optional<MediaSize>& media,
                            std::function<void(PrintStart)> started);

// Prints started or waiting to start that have neither finished nor failed,
// over every view.
std::size_t prints_in_flight();

// Makes the page's own print requests do nothing: no dialog, no job.
void refuse_page_print_requests(WebKitWebView* view);

}  // namespace tillora::platform::gtk
