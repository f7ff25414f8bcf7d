#pragma once
// An in-memory backend: windows with geometry and state, monitors, printers
// and a loop that the test drives by hand. Deterministic; no display needed.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/fake/fake_print_jobs.hpp"

namespace tillora::platform::fake {

struct FakeWindowState {
  std::string label;
  WindowSpec spec;
  PhysicalPosition position;  // outer top-left
  PhysicalSize inner;
  std::uint32_t title_bar = 30;
  double scale = 1.0;
  bool maximized = false, minimized = false, fullscreen = false, decorated = true;
  bool visible = true, resizable = true, focused = false;
  std::string url;
  std::vector<std::string> evaluated_scripts;
  std::vector<std::string> calls;  // changes in the order they were made
  std::vector<EditingCommand> editing_commands;  // run in the web view, in order
  std::vector<AboutDetails> about_panels;        // shown over the window, in order
  std::string failing_operation;   // a query or change named here fails
  bool alive = true;
  bool reports_position = true;
  // The web view's prints, one at a time, as the real backend keeps them.
  struct WaitingPrint {
    std::optional<MediaSize> media;
    std::function<void(PrintStart)> started;
  };
  bool printing = false;
  std::deque<WaitingPrint> waiting_prints;
};

class FakeBackend;

// The guard of every call is check(operation): a closed window, a display
// lost inside the named operation and a failure the test names all start there.
class FakeWindow final : public NativeWindow {
 public:
  FakeWindow(FakeBackend& backend, std::shared_ptr<FakeWindowState> state)
      : backend_(backend), state_(std::move(state)) {}

 protected:
  Result<void> usable(const char* operation) override { return check(operation); }
  Result<PhysicalSize> outer_size_impl() override;
  Result<PhysicalSize> inner_size_impl() override { return state_->inner; }
  Result<PhysicalPosition> outer_position_impl() override { return state_->position; }
  Result<PhysicalPosition> inner_position_impl() override;
  Result<PhysicalSize> content_size_impl() override { return state_->inner; }
  bool reports_position_impl() override { return state_->reports_position; }
  Result<double> scale_factor_impl() override { return state_->scale; }
  Result<bool> is_maximized_impl() override { return state_->maximized; }
  Result<bool> is_minimized_impl() override { return state_->minimized; }
  Result<bool> is_fullscreen_impl() override { return state_->fullscreen; }
  Result<bool> is_decorated_impl() override { return state_->decorated; }
  Result<bool> is_visible_impl() override { return state_->visible; }
  Result<bool> is_resizable_impl() override { return state_->resizable; }
  Result<bool> is_focused_impl() override { return state_->focused; }
  Result<std::string> title_impl() override { return state_->spec.title; }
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
  std::string webview_label_impl() override { return state_->label; }
  std::string current_url_impl() override { return state_->url; }
  void evaluate_script_impl(const std::string& script) override { state_->evaluated_scripts.push_back(script); }
  void print_silently_impl(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                           std::function<void(PrintStart)> started) override;
  void render_pdf_impl(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) override;

 private:
  Result<void> check(const char* operation);
  // Notes a change in `calls`, by the name of the call that made it.
  void changed(const char* operation);
  FakeBackend& backend_;
  std::shared_ptr<FakeWindowState> state_;
};

class FakeBackend final : public Backend {
 public:
  Result<void> init(const BackendOptions& options, WebEventSink& web, WindowEventSink& windows) override;
  bool post(std::function<void()> fn) override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  void set_default_icon(const WindowIcon& icon) override { icon_ = icon; }
  Result<void> install_menu(const MenuBar& menu) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec) override;
  Result<std::vector<Monitor>> monitors() override { return monitors_; }
  PrinterState printer_state() override;
  FakePrintJobs& print_jobs() override { return jobs_; }

  // Test controls.
  // Runs queued work until none is left; returns how many closures ran.
  std::size_t drain();
  // While stalled, posted work is kept but not run (a busy main loop).
  void stall(bool on);
  // Posted work is dropped unrun from now on, as a loop that is going away does.
  void drop_posted(bool on);
  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  void set_printers(PrinterState state);
  // Runs at the start of every printer read, on the reading thread: a test
  // may hold a read there, as a frozen print system does.
  void on_printer_read(std::function<void()> hook);
  void set_print_result(PrintStart result);
  // A started print runs until the loop next gets round to it, as one of the
  // real backend does until the engine reports it finished. While held, prints
  // run until finish_prints(), which finishes every running one from the loop.
  void hold_prints(bool on);
  void finish_prints();
  // Prints started so far, and the paper each was started on, in that order.
  std::size_t print_count() const;
  std::vector<std::optional<MediaSize>> printed_media() const;
  // The roll lengths each print was started with, in the same order.
  std::vector<std::optional<LengthRange>> printed_lengths() const;
  // Renders to PDF fail with this text from now on (none: they succeed).
  void fail_renders(std::optional<std::string> message);
  // The page of every render asked for, in order. A render's document is
  // "%PDF-fake " and the page's address, on a page of the content's length
  // (kFakeContentLengthMm) within the page's limits.
  std::vector<ReceiptPage> rendered_pages() const;
  static constexpr double kFakeContentLengthMm = 60;
  std::shared_ptr<FakeWindowState> window_state(const std::string& label);
  void emit(const std::string& label, const WindowEvent& event);
  // The display goes away: every window fails whatever it is asked from now
  // on, and the application hears of it, as from the real backend.
  void lose_display();
  // The display is found gone inside the next `operation` (a query or change)
  // a window is asked: the application hears of it from there, and the
  // process then ends with status 1, as with the real backend, since the
  // frames that were asking cannot go on.
  void lose_display_during(std::string operation) { lose_during_ = std::move(operation); }
  WebEventSink* web() { return web_; }
  const BackendOptions& options() const { return options_; }
  bool running() const;
  // Every menu bar installed so far, in order.
  const std::vector<MenuBar>& installed_menus() const { return menus_; }
  void fail_menu_installation(std::string message) { menu_failure_ = std::move(message); }
  // Fails create_window, as a backend without a usable display would.
  void fail_window_creation(std::string message) { window_failure_ = std::move(message); }

 private:
  friend class FakeWindow;
  void print(const std::shared_ptr<FakeWindowState>& window, const std::optional<MediaSize>& media,
             std::function<void(PrintStart)> started);
  void start_print(const std::shared_ptr<FakeWindowState>& window, const std::optional<MediaSize>& media,
                   std::function<void(PrintStart)> started);
  void finish_print(const std::shared_ptr<FakeWindowState>& window);

  mutable std::mutex mutex_;
  std::condition_variable wakeup_;
  std::deque<std::function<void()>> queue_;
  bool stalled_ = false;
  bool dropping_ = false;
  bool quit_ = false;
  bool running_ = false;
  std::vector<Monitor> monitors_{Monitor{"fake-0", {0, 0}, {1920, 1080}, 1.0}};
  PrinterState printers_;
  std::function<void()> printer_read_hook_;
  PrintStart print_result_ = PrintStart::started;
  bool hold_prints_ = false;
  std::vector<std::optional<MediaSize>> printed_media_;
  std::vector<std::optional<LengthRange>> printed_lengths_;
  std::optional<std::string> render_failure_;
  std::vector<ReceiptPage> rendered_pages_;
  FakePrintJobs jobs_;
  std::map<std::string, std::shared_ptr<FakeWindowState>> windows_;
  BackendOptions options_;
  WebEventSink* web_ = nullptr;
  WindowEventSink* window_sink_ = nullptr;
  WindowIcon icon_;
  std::string window_failure_;
  std::vector<MenuBar> menus_;
  std::string menu_failure_;
  std::string lose_during_;
};

}  // namespace tillora::platform::fake
