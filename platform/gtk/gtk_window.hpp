#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/download_policy.hpp"
#include "platform/native_window.hpp"
#include "platform/navigation_policy.hpp"
#include "platform/restart_backoff.hpp"
#include "platform/window_events.hpp"

namespace tillora::platform::gtk {

// What the signal handlers and the window object share. GTK owns the widgets;
// `alive` turns false when the window is destroyed.
struct WindowHandle {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool alive = true;
  PhysicalPosition last_position{INT32_MIN, INT32_MIN};
  PhysicalSize last_size;
  // The toolkit centres the content before the frame is known; the frame is
  // centred once its extents arrive, unless the window was placed meanwhile.
  bool center_on_frame = false;
  // The window has been mapped on screen at some point.
  bool managed = false;
  // The size limits given at creation, which every later change of the
  // geometry hints must repeat.
  GdkGeometry size_hints{};
  int size_hint_mask = 0;

  // The page the window opens, and its origin: the one the view is kept to.
  std::string start_url;
  std::string home_origin;
  // The top page's URL as last committed: while another page is still
  // loading, the view's own URL already names that one.
  std::string committed_url;
  // Who may send the top frame away from the hosted page; made by guard_web_view.
  std::unique_ptr<TopFrameRules> top_frame;
  // Which of the view's downloads are saved; made by guard_web_view.
  std::unique_ptr<DownloadRules> downloads;
  bool drag_drop = true;
  RestartBackoff restarts;
  // A kiosk's window: see WindowSpec.
  bool keep_fullscreen = false;
  bool refuse_close = false;
};

// The guard of every call is the window's being alive: once it is
// destroyed, each call fails with "the window has been closed".
class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(std::shared_ptr<WindowHandle> handle) : h_(std::move(handle)) {}

 protected:
  Result<void> usable(const char* operation) override;
  Result<PhysicalSize> outer_size_impl() override;
  Result<PhysicalSize> inner_size_impl() override;
  Result<PhysicalPosition> outer_position_impl() override;
  Result<PhysicalPosition> inner_position_impl() override;
  Result<PhysicalSize> content_size_impl() override;
  bool reports_position_impl() override;
  Result<double> scale_factor_impl() override;
  Result<bool> is_maximized_impl() override;
  Result<bool> is_minimized_impl() override;
  Result<bool> is_fullscreen_impl() override;
  Result<bool> is_decorated_impl() override;
  Result<bool> is_visible_impl() override;
  Result<bool> is_resizable_impl() override;
  Result<bool> is_focused_impl() override;
  Result<std::string> title_impl() override;
  Result<void> set_decorations_impl(bool on) override;
  Result<void> set_outer_position_impl(PhysicalPosition position) override;
  Result<void> set_content_size_impl(PhysicalSize size) override;
  Result<void> maximize_impl() override;
  Result<void> unmaximize_impl() override;
  Result<void> set_fullscreen_impl(bool on) override;
  Result<void> show_impl() override;
  Result<void> hide_impl() override;
  Result<void> set_focus_impl() override;
  Result<void> bring_to_user_impl() override;
  Result<void> minimize_impl() override;
  Result<void> unminimize_impl() override;
  Result<void> request_close_impl() override;
  Result<void> run_editing_command_impl(EditingCommand command) override;
  Result<void> show_about_impl(const AboutDetails& about) override;
  std::string webview_label_impl() override { return h_->label; }
  std::string current_url_impl() override { return h_->committed_url; }
  void evaluate_script_impl(const std::string& script) override;
  void print_silently_impl(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                           std::function<void(PrintStart)> started) override;
  void render_pdf_impl(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) override;

 private:
  // The window's own GDK window, which it has only once realized.
  Result<GdkWindow*> gdk_window() const;
  std::shared_ptr<WindowHandle> h_;
};

}  // namespace tillora::platform::gtk
