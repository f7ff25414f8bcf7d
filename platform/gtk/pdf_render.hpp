#pragma once
// A web view's page rendered to a PDF document by the web engine.
#include <webkit2/webkit2.h>

#include <functional>

#include "base/result.hpp"
#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// Prints the view's page to a PDF file of its own, with no dialog, on `page`
// (paper as long as the content within its lengths, zero margins), and hands
// over the file's bytes; the file is gone by then. Renders and prints of one
// view run one after another (see print_queue.hpp); a view that goes first
// drops the render, `done` uncalled. When the view's web process ends first,
// `done` is told so at once, and nothing after that.
void render_webview_pdf(WebKitWebView* view, const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done);

}  // namespace tillora::platform::gtk
