#include "platform/gtk/gtk_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>

#include <cmath>

#include "platform/gtk/gtk_geometry.hpp"
#include "platform/gtk/gtk_menu_bar.hpp"
#include "platform/gtk/pdf_render.hpp"
#include "platform/gtk/silent_print.hpp"
#include "platform/gtk/window_presence.hpp"

namespace tillora::platform::gtk {
namespace {

std::uint32_t to_physical(int logical, int scale) { return static_cast<std::uint32_t>(std::max(0, logical * scale)); }

Result<void> closed() { return fail("the window has been closed"); }

constexpr const char* kNoPositions = "this display neither reports nor sets window positions";

// The window manager's ICCCM state of the window: 0 withdrawn, 1 normal,
// 3 iconic. The toolkit reads any unmap it did not ask for as minimising,
// while a window unmapped from outside is withdrawn, not minimised.
std::optional<long> icccm_state(GdkWindow* gdk) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = gdk_x11_display_get_xdisplay(display);
  Atom wm_state = gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int status = XGetWindowProperty(x, gdk_x11_window_get_xid(gdk), wm_state, 0, 2, False, wm_state, &type, &format,
                                  &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<long> state;
  if (status == Success && data && format == 32 && count >= 1) state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}

}  // namespace

Result<GdkWindow*> GtkNativeWindow::gdk_window() const {
  if (!h_->alive) return fail("the window has been closed");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  if (!gdk) return fail("the window is not realized");
  return gdk;
}

Result<PhysicalSize> GtkNativeWindow::outer_size() {
  auto gdk = gdk_window();
  if (!gdk) return fail(gdk.error());
  GdkRectangle frame;
  gdk_window_get_frame_extents(*gdk, &frame);
  int scale = gdk_window_get_scale_factor(*gdk);
  return PhysicalSize{to_physical(frame.width, scale), to_physical(frame.height, scale)};
}

Result<PhysicalSize> GtkNativeWindow::inner_size() {
  if (!h_->alive) return fail("the window has been closed");
  return content_size_of(*h_);
}

Result<PhysicalPosition> GtkNativeWindow::outer_position() {
  auto gdk = gdk_window();
  if (!gdk) return fail(gdk.error());
  if (!display_places_windows(gdk_window_get_display(*gdk))) return fail(kNoPositions);
  GdkRectangle frame;
  gdk_window_get_frame_extents(*gdk, &frame);
  int scale = gdk_window_get_scale_factor(*gdk);
  return PhysicalPosition{frame.x * scale, frame.y * scale};
}

Result<PhysicalPosition> GtkNativeWindow::inner_position() {
  auto gdk = gdk_window();
  if (!gdk) return fail(gdk.error());
  if (!display_places_windows(gdk_window_get_display(*gdk))) return fail(kNoPositions);
  int x = 0, y = 0;
  gdk_window_get_origin(*gdk, &x, &y);
  y += chrome_above_content(*h_);
  int scale = gdk_window_get_scale_factor(*gdk);
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalSize> GtkNativeWindow::content_size() {
  if (!h_->alive) return fail("the window has been closed");
  return content_size_of(*h_);
}

bool GtkNativeWindow::reports_position() {
  return h_->alive && display_places_windows(gtk_widget_get_display(GTK_WIDGET(h_->window)));
}

Result<double> GtkNativeWindow::scale_factor() {
  if (!h_->alive) return fail("the window has been closed");
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(h_->window)));
}

Result<bool> GtkNativeWindow::is_maximized() {
  if (!h_->alive) return fail("the window has been closed");
  // The window's own flag changes only after every handler of the state
  // change has run; GDK's state already holds it when the move it causes arrives.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window)); gdk && gtk_widget_get_mapped(GTK_WIDGET(h_->window)))
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return static_cast<bool>(gtk_window_is_maximized(h_->window));
}

Result<bool> GtkNativeWindow::is_minimized() {
  if (!h_->alive) return fail("the window has been closed");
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

Result<bool> GtkNativeWindow::is_fullscreen() {
  if (!h_->alive) return fail("the window has been closed");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  if (!gdk) return false;
  return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkNativeWindow::is_decorated() {
  if (!h_->alive) return fail("the window has been closed");
  return static_cast<bool>(gtk_window_get_decorated(h_->window));
}

Result<bool> GtkNativeWindow::is_visible() {
  if (!h_->alive) return fail("the window has been closed");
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

Result<bool> GtkNativeWindow::is_resizable() {
  if (!h_->alive) return fail("the window has been closed");
  return static_cast<bool>(gtk_window_get_resizable(h_->window));
}

Result<bool> GtkNativeWindow::is_focused() {
  if (!h_->alive) return fail("the window has been closed");
  return static_cast<bool>(gtk_window_is_active(h_->window));
}

Result<std::string> GtkNativeWindow::title() {
  if (!h_->alive) return fail("the window has been closed");
  const char* t = gtk_window_get_title(h_->window);
  return std::string(t ? t : "");
}

Result<void> GtkNativeWindow::set_decorations(bool on) {
  if (!h_->alive) return closed();
  gtk_window_set_decorated(h_->window, on);
  return {};
}

Result<void> GtkNativeWindow::set_outer_position(PhysicalPosition p) {
  if (!h_->alive) return closed();
  if (!display_places_windows(gtk_widget_get_display(GTK_WIDGET(h_->window)))) return fail(kNoPositions);
  place_frame(*h_, p);
  return {};
}

Result<void> GtkNativeWindow::set_content_size(PhysicalSize s) {
  if (!h_->alive) return closed();
  resize_content(*h_, s);
  return {};
}

Result<void> GtkNativeWindow::maximize() {
  if (!h_->alive) return closed();
  gtk_window_maximize(h_->window);
  return {};
}

Result<void> GtkNativeWindow::set_fullscreen(bool on) {
  if (!h_->alive) return closed();
  if (!on && h_->keep_fullscreen) return fail("the window stays full screen");
  if (on) {
    gtk_window_fullscreen(h_->window);
  } else {
    gtk_window_unfullscreen(h_->window);
  }
  return {};
}

Result<void> GtkNativeWindow::show() {
  if (!h_->alive) return closed();
  gtk_widget_show(GTK_WIDGET(h_->window));
  return {};
}

Result<void> GtkNativeWindow::hide() {
  if (!h_->alive) return closed();
  gtk_widget_hide(GTK_WIDGET(h_->window));
  return {};
}

Result<void> GtkNativeWindow::set_focus() {
  if (!h_->alive) return closed();
  guint32 stamp = GDK_CURRENT_TIME;
  // A window manager ignores activation requests stamped "now" from a client
  // that has not had input; the server's own time passes its focus rules.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window)); gdk && GDK_IS_X11_WINDOW(gdk))
    stamp = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(h_->window, stamp);
  return {};
}

Result<void> GtkNativeWindow::bring_to_user() {
  if (!h_->alive) return closed();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(h_->window));
  // The server's time: a request stamped "now" may be refused as one that
  // steals the focus.
  if (gdk && ask_activation_for_user(gdk, gdk_x11_get_server_time(gdk))) return {};
  return set_focus();
}

Result<void> GtkNativeWindow::minimize() {
  if (!h_->alive) return closed();
  gtk_window_iconify(h_->window);
  return {};
}

Result<void> GtkNativeWindow::unminimize() {
  if (!h_->alive) return closed();
  gtk_window_deiconify(h_->window);
  return {};
}

Result<void> GtkNativeWindow::request_close() {
  if (!h_->alive) return closed();
  gtk_window_close(h_->window);
  return {};
}

std::string GtkNativeWindow::current_url() {
  if (!h_->alive) return {};
  return h_->committed_url;
}

void GtkNativeWindow::evaluate_script(const std::string& script) {
  if (!h_->alive) return;
  webkit_web_view_evaluate_javascript(h_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkNativeWindow::print_silently(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                                     std::function<void(PrintStart)> started) {
  if (!h_->alive) return;
  print_webview_silently(h_->view, media, lengths, std::move(started));
}

void GtkNativeWindow::render_pdf(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) {
  if (!h_->alive) return;
  render_webview_pdf(h_->view, page, std::move(done));
}

}  // namespace tillora::platform::gtk
