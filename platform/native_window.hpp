#pragma once
// One native window with its web view, as a backend provides it. Every call
// happens on the main thread; other threads post to the event loop first.
//
// Each public call first asks the backend once whether the window can still
// be asked it (usable), and only then does the backend's own part (*_impl):
// a backend states its guard once, never per call.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "platform/geometry.hpp"
#include "platform/menu.hpp"
#include "platform/printing.hpp"

namespace tillora::platform {

// The editing commands of the Edit menu, carried out in the web view.
enum class EditingCommand { undo, redo, cut, copy, paste, select_all };

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // Geometry and state queries.
  Result<PhysicalSize> outer_size() { return guarded("outer_size", &NativeWindow::outer_size_impl); }
  Result<PhysicalSize> inner_size() { return guarded("inner_size", &NativeWindow::inner_size_impl); }
  Result<PhysicalPosition> outer_position() { return guarded("outer_position", &NativeWindow::outer_position_impl); }
  Result<PhysicalPosition> inner_position() { return guarded("inner_position", &NativeWindow::inner_position_impl); }
  // The area the page is shown in (the web view), which set_content_size sets.
  Result<PhysicalSize> content_size() { return guarded("content_size", &NativeWindow::content_size_impl); }
  // False where the display server neither tells a client its window's
  // position nor lets it place the window, and for a window that cannot be
  // asked anything.
  bool reports_position() { return usable("reports_position") && reports_position_impl(); }
  Result<double> scale_factor() { return guarded("scale_factor", &NativeWindow::scale_factor_impl); }
  Result<bool> is_maximized() { return guarded("is_maximized", &NativeWindow::is_maximized_impl); }
  Result<bool> is_minimized() { return guarded("is_minimized", &NativeWindow::is_minimized_impl); }
  Result<bool> is_fullscreen() { return guarded("is_fullscreen", &NativeWindow::is_fullscreen_impl); }
  Result<bool> is_decorated() { return guarded("is_decorated", &NativeWindow::is_decorated_impl); }
  Result<bool> is_visible() { return guarded("is_visible", &NativeWindow::is_visible_impl); }
  Result<bool> is_resizable() { return guarded("is_resizable", &NativeWindow::is_resizable_impl); }
  Result<bool> is_focused() { return guarded("is_focused", &NativeWindow::is_focused_impl); }
  Result<std::string> title() { return guarded("title", &NativeWindow::title_impl); }

  // Changes.
  Result<void> set_decorations(bool on) { return guarded("set_decorations", &NativeWindow::set_decorations_impl, on); }
  Result<void> set_outer_position(PhysicalPosition position) {
    return guarded("set_outer_position", &NativeWindow::set_outer_position_impl, position);
  }
  Result<void> set_content_size(PhysicalSize size) {
    return guarded("set_content_size", &NativeWindow::set_content_size_impl, size);
  }
  Result<void> maximize() { return guarded("maximize", &NativeWindow::maximize_impl); }
  Result<void> unmaximize() { return guarded("unmaximize", &NativeWindow::unmaximize_impl); }
  // A window that must stay full screen (a kiosk's) refuses to leave it.
  Result<void> set_fullscreen(bool on) { return guarded("set_fullscreen", &NativeWindow::set_fullscreen_impl, on); }
  Result<void> show() { return guarded("show", &NativeWindow::show_impl); }
  Result<void> hide() { return guarded("hide", &NativeWindow::hide_impl); }
  Result<void> set_focus() { return guarded("set_focus", &NativeWindow::set_focus_impl); }
  // Brings the window to the user as their own request does (a later start
  // of the program): raised and focused, and its desktop made the current one
  // where it is on another. A page's own request uses set_focus, which takes
  // no one to another desktop.
  Result<void> bring_to_user() { return guarded("bring_to_user", &NativeWindow::bring_to_user_impl); }
  Result<void> minimize() { return guarded("minimize", &NativeWindow::minimize_impl); }
  Result<void> unminimize() { return guarded("unminimize", &NativeWindow::unminimize_impl); }
  // Asks the window to close, as its close button does; a window that
  // refuses every close (a kiosk's) takes the request and stays.
  Result<void> request_close() { return guarded("request_close", &NativeWindow::request_close_impl); }
  // Runs the command in the web view where it has the keyboard focus; where
  // it has not, the command does nothing.
  Result<void> run_editing_command(EditingCommand command) {
    return guarded("run_editing_command", &NativeWindow::run_editing_command_impl, command);
  }
  // The standard About panel over this window.
  Result<void> show_about(const AboutDetails& about) {
    return guarded("show_about", &NativeWindow::show_about_impl, about);
  }

  // The web view the window hosts. Its label stays known after the window
  // has gone: the application tells the window's last events apart by it.
  std::string webview_label() { return webview_label_impl(); }
  // Empty once the window cannot be asked.
  std::string current_url() { return usable("current_url") ? current_url_impl() : std::string(); }
  // A window that cannot be asked runs no script.
  void evaluate_script(const std::string& script) {
    if (usable("evaluate_script")) evaluate_script_impl(script);
  }

  // Starts printing the web view's page on the default printer, with no
  // dialog, on `media` (the toolkit's default paper when none) at zero
  // margins; `started` reports once the operation has been started. Prints of
  // one web view run one after another: one asked for while another runs
  // starts when that one has finished, and a web view that goes away first
  // drops the waiting ones unrun (their `started` is destroyed uncalled, as
  // it is at once by a window that cannot be asked).
  // On a roll printer (`lengths` set), the paper is as long as the content.
  void print_silently(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                      std::function<void(PrintStart)> started) {
    if (usable("print_silently")) print_silently_impl(media, lengths, std::move(started));
  }

  // Renders the web view's page to a PDF document on `page`, at zero
  // margins, white wherever the page paints no background of its own, with no
  // dialog; `done` gets the document or what went wrong. Renders of one web
  // view, and its prints, run one after another; a web view that goes away
  // first drops the waiting ones (their `done` is destroyed uncalled, as it
  // is at once by a window that cannot be asked).
  void render_pdf(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) {
    if (usable("render_pdf")) render_pdf_impl(page, std::move(done));
  }

 protected:
  // Whether the window can still be asked `operation` (the public call's
  // name); the error says why not and becomes the call's own.
  virtual Result<void> usable(const char* operation) = 0;

  virtual Result<PhysicalSize> outer_size_impl() = 0;
  virtual Result<PhysicalSize> inner_size_impl() = 0;
  virtual Result<PhysicalPosition> outer_position_impl() = 0;
  virtual Result<PhysicalPosition> inner_position_impl() = 0;
  virtual Result<PhysicalSize> content_size_impl() = 0;
  virtual bool reports_position_impl() = 0;
  virtual Result<double> scale_factor_impl() = 0;
  virtual Result<bool> is_maximized_impl() = 0;
  virtual Result<bool> is_minimized_impl() = 0;
  virtual Result<bool> is_fullscreen_impl() = 0;
  virtual Result<bool> is_decorated_impl() = 0;
  virtual Result<bool> is_visible_impl() = 0;
  virtual Result<bool> is_resizable_impl() = 0;
  virtual Result<bool> is_focused_impl() = 0;
  virtual Result<std::string> title_impl() = 0;
  virtual Result<void> set_decorations_impl(bool on) = 0;
  virtual Result<void> set_outer_position_impl(PhysicalPosition position) = 0;
  virtual Result<void> set_content_size_impl(PhysicalSize size) = 0;
  virtual Result<void> maximize_impl() = 0;
  virtual Result<void> unmaximize_impl() = 0;
  virtual Result<void> set_fullscreen_impl(bool on) = 0;
  virtual Result<void> show_impl() = 0;
  virtual Result<void> hide_impl() = 0;
  virtual Result<void> set_focus_impl() = 0;
  virtual Result<void> bring_to_user_impl() = 0;
  virtual Result<void> minimize_impl() = 0;
  virtual Result<void> unminimize_impl() = 0;
  virtual Result<void> request_close_impl() = 0;
  virtual Result<void> run_editing_command_impl(EditingCommand command) = 0;
  virtual Result<void> show_about_impl(const AboutDetails& about) = 0;
  virtual std::string webview_label_impl() = 0;
  virtual std::string current_url_impl() = 0;
  virtual void evaluate_script_impl(const std::string& script) = 0;
  virtual void print_silently_impl(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                                   std::function<void(PrintStart)> started) = 0;
  virtual void render_pdf_impl(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) = 0;

 private:
  template <typename T, typename... Params, typename... Args>
  Result<T> guarded(const char* operation, Result<T> (NativeWindow::*impl)(Params...), Args&&... args) {
    if (auto ok = usable(operation); !ok) return fail(std::move(ok.error()));
    return (this->*impl)(std::forward<Args>(args)...);
  }
};

}  // namespace tillora::platform
