#pragma once
// How long a web view's page comes out on paper of a given width.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "base/result.hpp"

namespace tillora::platform::gtk {

// Measures the length, in millimetres, that the view's page takes when
// printed on paper `width_mm` wide, its print styles applied. The page's own
// scripts can neither see nor change the measuring script. `measured` is
// called from the main loop, with a cancellation error once `cancellable` is
// cancelled.
void measure_content_length(WebKitWebView* view, double width_mm, GCancellable* cancellable,
                            std::function<void(Result<double>)> measured);

}  // namespace tillora::platform::gtk
