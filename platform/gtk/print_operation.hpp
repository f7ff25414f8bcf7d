#pragma once
// One print operation of a web view's page, with no dialog.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/result.hpp"

namespace tillora::platform::gtk {

// Starts printing `view`'s page with `settings` on `setup`. `ended` is told
// once, when the operation has finished or failed (with the engine's
// reason), which may be before this returns. Answers whether the operation
// reported failure while being started.
Result<void> start_print_operation(WebKitWebView* view, GtkPrintSettings* settings, GtkPageSetup* setup,
                                   std::function<void(Result<void>)> ended);

}  // namespace tillora::platform::gtk
