/*
 * Builds the separate parts of a window from its WindowSpec: the GtkWindow, its background, the
 * content manager with the user scripts, and the WebKit settings. The builders share no state and
 * can run in any order. Nothing here realizes the window or joins the parts; that is left to the
 * caller.
 */
#include "platform/gtk/window_setup.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/inspector.hpp"
#include "platform/gtk/window_behaviour.hpp"
#include "platform/gtk/window_presence.hpp"

namespace tillora::platform::gtk {
namespace {

// With channels up to 255 the rule takes 69 characters and a terminator, so it fits the buffer.
std::string css_colour(const Rgba& c) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "window.tillora-window { background-color: rgba(%u,%u,%u,%.4f); }", c.r,
                c.g, c.b, c.a / 255.0);
  return buffer;
}

}  // namespace

GtkWindow* new_top_level(const WindowSpec& spec, bool& centred) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_deletable(window, spec.closable);
  gtk_window_set_accept_focus(window, spec.focusable);
  gtk_window_set_focus_on_map(window, spec.focus);
  limit_window_actions(window, spec);
  // Where the display places windows itself, the compositor centres or not.
  centred = spec.center && display_places_windows(gdk_display_get_default());
  if (centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  return window;
}

GdkRGBA apply_background(GtkWindow* window, const WindowSpec& spec) {
  // No provider is added, so the theme's background stays while the caller gets opaque white.
  if (!spec.background) return GdkRGBA{1, 1, 1, 1};
  const auto& c = *spec.background;
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  auto rule = css_colour(c);
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
  // The rule matches through this class, so it must stay the same as the selector in css_colour.
  gtk_style_context_add_class(style, "tillora-window");
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

GObjectPtr<WebKitUserContentManager> new_content_manager(const WindowSpec& spec) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::vector<const char*> allow_list;
  for (const auto& pattern : spec.user_script_allow_list) allow_list.push_back(pattern.c_str());
  // WebKit reads up to a null, so two patterns make three entries; they point into spec's strings.
  allow_list.push_back(nullptr);
  for (const auto& source : spec.user_scripts) {
    // An empty allow list goes in as null, which WebKit takes as no restriction: the script then
    // runs in the top frame of every page.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               spec.user_script_allow_list.empty() ? nullptr : allow_list.data(), nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // The manager holds its own reference, so this one is dropped.
    webkit_user_script_unref(script);
  }
  return content;
}

GObjectPtr<WebKitSettings> new_view_settings(bool inspect, bool software_rendering) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  allow_inspecting(settings.get(), inspect);
  // Otherwise the policy stays at WebKit's default.
  if (software_rendering)
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace tillora::platform::gtk
