#pragma once
#include <gdk/gdk.h>

#include "platform/gtk/software_rendering.hpp"

namespace tillora::platform::gtk {

// Asks the machine and the display how the web view would be drawn. Only
// with a render node present is a GL context made to read its renderer, so a
// machine without a GPU spends nothing on bringing up EGL.
RenderFacts probe_rendering(GdkDisplay* display);

}  // namespace tillora::platform::gtk
