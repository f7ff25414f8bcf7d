#pragma once
// One native window with its web view, as a backend provides it. Every call
// happens on the main thread; other threads post to the event loop first.
#include <functional>
#include <optional>
#include <string>

#include "platform/geometry.hpp"
#include "platform/printing.hpp"
#include "platform/result.hpp"

namespace tillora::platform {

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // Geometry and state queries.
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalPosition> inner_position() = 0;
  // The area the page is shown in (the web view), which set_content_size sets.
  virtual Result<PhysicalSize> content_size() = 0;
  // False where the display server neither tells a client its window's
  // position nor lets it place the window.
  virtual bool reports_position() { return true; }
  virtual Result<double> scale_factor() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<bool> is_decorated() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_resizable() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<std::string> title() = 0;

  // Changes.
  virtual Result<void> set_decorations(bool on) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> set_content_size(PhysicalSize size) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  // Brings the window to the user as their own request does (a later start
  // of the program): raised and focused, and its desktop made the current one
  // where it is on another. A page's own request uses set_focus, which takes
  // no one to another desktop.
  virtual Result<void> bring_to_user() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  // Asks the window to close, as its close button does.
  virtual Result<void> request_close() = 0;

  // The web view the window hosts.
  virtual std::string webview_label() = 0;
  virtual std::string current_url() = 0;
  virtual void evaluate_script(const std::string& script) = 0;

  // Starts printing the web view's page on the default printer, with no
  // dialog, on `media` (the toolkit's default paper when none) at zero
  // margins; `started` reports once the operation has been started. Prints of
  // one web view run one after another: one asked for while another runs
  // starts when that one has finished, and a web view that goes away first
  // drops the waiting ones unrun (their `started` is destroyed uncalled).
  // On a roll printer (`lengths` set), the paper is as long as the content.
  virtual void print_silently(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                              std::function<void(PrintStart)> started) = 0;

  // Renders the web view's page to a PDF document on `page`, at zero
  // margins, white wherever the page paints no background of its own, with no
  // dialog; `done` gets the document or what went wrong. Renders of one web
  // view, and its prints, run one after another; a web view that goes away
  // first drops the waiting ones (their `done` is destroyed uncalled).
  virtual void render_pdf(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) = 0;
};

}  // namespace tillora::platform
