#include "platform/gtk/gtk_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>

#include <cmath>

#include "platform/gtk/gtk_geometry.hpp"
#include "platform/gtk/pdf_render.hpp"
#include "platform/gtk/silent_print.hpp"
#include "platform/gtk/window_presence.hpp"
#include "platform/gtk/x11_property.hpp"

namespace tillora::platform::gtk {
namespace {

std::uint32_t to_physical(int logical, int scale) { return static_cast<std::uint32_t>(std::max(0, logical * scale)); }

constexpr const char* kNoPositions = "this display neither reports nor sets window positions";

// The window manager's ICCCM state of the window: 0 withdrawn, 1 normal,
// 3 iconic. The toolkit reads any unmap it did not ask for as minimising,
// while a window unmapped from outside is withdrawn, not minimised.
std::optional<long> icccm_state(GdkWindow* gdk) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  const auto items = x11_property(gdk_window_get_display(gdk), gdk_x11_window_get_xid(gdk), "WM_STATE", "WM_STATE", 2);
  if (!items || items->empty()) return std::nullopt;
  return static_cast<long>(items->front());
}

const char* editing_command_name(EditingCommand command) {
  switch (command) {
    case EditingCommand::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case EditingCommand::redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case EditingCommand::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case EditingCommand::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case EditingCommand::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case EditingCommand::select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  }
  return WEBKIT_EDITING_COMMAND_SELECT_ALL;
}

}  // namespace

Result<void> GtkNativeWindow::usable(const char*) {
  if (!h_->alive) return fail("the window has been closed");
  return {};
}

Result<GdkWindow*> GtkNativeWindow::gdk_window() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  if (!gdk) return fail("the window is not realized");
  return gdk;
}

Result<PhysicalSize> GtkNativeWindow::outer_size_impl() {
  auto gdk = gdk_window();
  if (!gdk) return fail(gdk.error());
  GdkRectangle frame;
  gdk_window_get_frame_extents(*gdk, &frame);
  int scale = gdk_window_get_scale_factor(*gdk);
  return PhysicalSize{to_physical(frame.width, scale), to_physical(frame.height, scale)};
}

Result<PhysicalSize> GtkNativeWindow::inner_size_impl() {
  return content_size_of(*h_);
}

Result<PhysicalPosition> GtkNativeWindow::outer_position_impl() {
  auto gdk = gdk_window();
  if (!gdk) return fail(gdk.error());
  if (!display_places_windows(gdk_window_get_display(*gdk))) return fail(kNoPositions);
  GdkRectangle frame;
  gdk_window_get_frame_extents(*gdk, &frame);
  int scale = gdk_window_get_scale_factor(*gdk);
  return PhysicalPosition{frame.x * scale, frame.y * scale};
}

Result<PhysicalPosition> GtkNativeWindow::inner_position_impl() {
  auto gdk = gdk_window();
  if (!gdk) return fail(gdk.error());
  if (!display_places_windows(gdk_window_get_display(*gdk))) return fail(kNoPositions);
  int x = 0, y = 0;
  gdk_window_get_origin(*gdk, &x, &y);
  y += chrome_above_content(*h_);
  int scale = gdk_window_get_scale_factor(*gdk);
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalSize> GtkNativeWindow::content_size_impl() {
  return content_size_of(*h_);
}

bool GtkNativeWindow::reports_position_impl() {
  return display_places_windows(gtk_widget_get_display(GTK_WIDGET(h_->window)));
}

Result<double> GtkNativeWindow::scale_factor_impl() {
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(h_->window)));
}

Result<bool> GtkNativeWindow::is_maximized_impl() {
  // The window's own flag changes only after every handler of the state
  // change has run; GDK's state already holds it when the move it causes arrives.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window)); gdk && gtk_widget_get_mapped(GTK_WIDGET(h_->window)))
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return static_cast<bool>(gtk_window_is_maximized(h_->window));
}

Result<bool> GtkNativeWindow::is_minimized_impl() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  if (!gdk) return false;
  if (GDK_IS_X11_WINDOW(gdk)) {
    // No state at all: withdrawn, or not yet managed; neither is minimised.
    auto state = icccm_state(gdk);
    if (!state || *state != 3) return false;
    // Iconic is also what a window on another desktop is; where the window
    // manager tells the two apart, only the one it hides is minimised.
    return hidden_by_window_manager(gdk).value_or(true);
  }
  return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkNativeWindow::is_fullscreen_impl() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  if (!gdk) return false;
  return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkNativeWindow::is_decorated_impl() {
  return static_cast<bool>(gtk_window_get_decorated(h_->window));
}

Result<bool> GtkNativeWindow::is_visible_impl() {
  if (!gtk_widget_get_visible(GTK_WIDGET(h_->window))) return false;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  if (!gdk) return false;
  if (!GDK_IS_X11_WINDOW(gdk)) return shown_by_toolkit(h_->window);
  if (auto state = icccm_state(gdk)) return *state != 0;
  // No state: not managed yet (shown only if the toolkit mapped it), or
  // withdrawn from outside after the window manager had it.
  if (h_->managed) return false;
  return gtk_widget_get_mapped(GTK_WIDGET(h_->window)) &&
         (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)) == 0;
}

Result<bool> GtkNativeWindow::is_resizable_impl() {
  return static_cast<bool>(gtk_window_get_resizable(h_->window));
}

Result<bool> GtkNativeWindow::is_focused_impl() {
  return static_cast<bool>(gtk_window_is_active(h_->window));
}

Result<std::string> GtkNativeWindow::title_impl() {
  const char* t = gtk_window_get_title(h_->window);
  return std::string(t ? t : "");
}

Result<void> GtkNativeWindow::set_decorations_impl(bool on) {
  gtk_window_set_decorated(h_->window, on);
  return {};
}

Result<void> GtkNativeWindow::set_outer_position_impl(PhysicalPosition p) {
  if (!display_places_windows(gtk_widget_get_display(GTK_WIDGET(h_->window)))) return fail(kNoPositions);
  place_frame(*h_, p);
  return {};
}

Result<void> GtkNativeWindow::set_content_size_impl(PhysicalSize s) {
  resize_content(*h_, s);
  return {};
}

Result<void> GtkNativeWindow::maximize_impl() {
  gtk_window_maximize(h_->window);
  return {};
}

Result<void> GtkNativeWindow::unmaximize_impl() {
  gtk_window_unmaximize(h_->window);
  return {};
}

Result<void> GtkNativeWindow::set_fullscreen_impl(bool on) {
  if (!on && h_->keep_fullscreen) return fail("the window stays full screen");
  if (on) {
    gtk_window_fullscreen(h_->window);
  } else {
    gtk_window_unfullscreen(h_->window);
  }
  return {};
}

Result<void> GtkNativeWindow::show_impl() {
  gtk_widget_show(GTK_WIDGET(h_->window));
  return {};
}

Result<void> GtkNativeWindow::hide_impl() {
  gtk_widget_hide(GTK_WIDGET(h_->window));
  return {};
}

Result<void> GtkNativeWindow::set_focus_impl() {
  guint32 stamp = GDK_CURRENT_TIME;
  // A window manager ignores activation requests stamped "now" from a client
  // that has not had input; the server's own time passes its focus rules.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window)); gdk && GDK_IS_X11_WINDOW(gdk))
    stamp = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(h_->window, stamp);
  return {};
}

Result<void> GtkNativeWindow::bring_to_user_impl() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  // The server's time: a request stamped "now" may be refused as one that
  // steals the focus.
  if (gdk && ask_activation_for_user(gdk, gdk_x11_get_server_time(gdk))) return {};
  return set_focus_impl();
}

Result<void> GtkNativeWindow::minimize_impl() {
  gtk_window_iconify(h_->window);
  return {};
}

Result<void> GtkNativeWindow::unminimize_impl() {
  gtk_window_deiconify(h_->window);
  return {};
}

Result<void> GtkNativeWindow::request_close_impl() {
  gtk_window_close(h_->window);
  return {};
}

Result<void> GtkNativeWindow::run_editing_command_impl(EditingCommand command) {
  // What the keys would do: the command acts where the keyboard focus is, and
  // with the focus elsewhere the web view's selection is not the user's.
  if (gtk_window_get_focus(h_->window) != GTK_WIDGET(h_->view)) return {};
  webkit_web_view_execute_editing_command(h_->view, editing_command_name(command));
  return {};
}

Result<void> GtkNativeWindow::show_about_impl(const AboutDetails& about) {
  auto text = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
  // An unset property is the same as one never passed: the dialog shows no
  // version, no rights notice and no credits for it.
  gtk_show_about_dialog(h_->window, "program-name", text(about.application_name), "version",
                        text(about.application_version), "copyright", text(about.rights_notice), nullptr);
  return {};
}

void GtkNativeWindow::evaluate_script_impl(const std::string& script) {
  webkit_web_view_evaluate_javascript(h_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkNativeWindow::print_silently_impl(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                                     std::function<void(PrintStart)> started) {
  print_webview_silently(h_->view, media, lengths, std::move(started));
}

void GtkNativeWindow::render_pdf_impl(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) {
  render_webview_pdf(h_->view, page, std::move(done));
}

}  // namespace tillora::platform::gtk
