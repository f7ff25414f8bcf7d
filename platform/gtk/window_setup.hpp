#pragma once
// What a new window and its web view are made of, each part by itself: the
// top-level window as its description asks, its background, the page
// scripts it injects, and the web view's settings.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/window_spec.hpp"

namespace tillora::platform::gtk {

// The top-level window, titled, with the description's flags and window actions;
// centred by the toolkit where the display places windows (`centred` says so).
GtkWindow* new_top_level(const WindowSpec& spec, bool& centred);

// The colour the window and its web view show where the page paints nothing
// (white where the description names none); the window's own CSS is set to it.
GdkRGBA apply_background(GtkWindow* window, const WindowSpec& spec);

// The content manager with the description's page scripts, injected at document
// start into top frames of the allowed addresses only.
GObjectPtr<WebKitUserContentManager> new_content_manager(const WindowSpec& spec);

// The web view's settings: script on, no windows opened by script, the
// inspector's extras when asked, and no hardware acceleration where the
// renderer is software.
GObjectPtr<WebKitSettings> new_view_settings(bool inspect, bool software_rendering);

}  // namespace tillora::platform::gtk
