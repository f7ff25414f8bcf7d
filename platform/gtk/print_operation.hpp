#pragma once
// One print operation of a web view's page, with no dialog.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "base/result.hpp"

namespace tillora::platform::gtk {

// Starts printing `view`'s page with `settings` on `setup`. An operation
// that reports failure while being started answers so here, and `ended` is
// never told; otherwise `ended` is told once, from the loop, when it has
// finished or failed (with the engine's reason).
Result<void> start_print_operation(WebKitWebView* view, GtkPrintSettings* settings, GtkPageSetup* setup,
                                   std::function<void(Result<void>)> ended);

}  // namespace tillora::platform::gtk
