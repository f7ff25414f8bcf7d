/*
 * Stands in for a display, a print system and a main loop by keeping their state in memory. A
 * window object and the backend's label map share one state record, so a test can still read or
 * alter a window after the application has dropped the object. Window changes take effect at once;
 * render results, the end of a started print and the events of a close come through the posted
 * queue, which run() or drain() works off. One mutex guards that queue and the print and render
 * records, and is released before a closure, hook or callback runs, so these may call back in.
 */
#include "platform/fake/fake_backend.hpp"

#include <unistd.h>

#include <algorithm>

namespace tillora::platform::fake {

Result<void> FakeWindow::check(const char* operation) {
  // Tested before the closed window below, so a call on a closed window sets off the loss too.
  // _exit then ends the process without running static destructors or exit handlers.
  if (backend_.lose_during_ == operation) {
    backend_.lose_display();
    _exit(1);
  }
  if (!state_->alive) return fail("the window is closed");
  if (state_->failing_operation == operation) return fail(std::string(operation) + " failed");
  return {};
}

void FakeWindow::changed(const char* operation) { state_->calls.emplace_back(operation); }

// Only the title bar counts as frame: an 800x600 content with the 30 pixel bar is 800x630 outside,
// and 800x600 once undecorated.
Result<PhysicalSize> FakeWindow::outer_size_impl() {
  return PhysicalSize{state_->inner.width, state_->inner.height + (state_->decorated ? state_->title_bar : 0)};
}

Result<PhysicalPosition> FakeWindow::inner_position_impl() {
  // The cast keeps the sum signed for a window above the origin: an outer y of -50 with a 30 pixel
  // bar gives -20.
  return PhysicalPosition{state_->position.x,
                          state_->position.y + static_cast<std::int32_t>(state_->decorated ? state_->title_bar : 0)};
}

Result<void> FakeWindow::set_decorations_impl(bool on) {
  state_->decorated = on;
  changed("set_decorations");
  return {};
}

Result<void> FakeWindow::set_outer_position_impl(PhysicalPosition p) {
  state_->position = p;
  changed("set_outer_position");
  return {};
}

Result<void> FakeWindow::set_content_size_impl(PhysicalSize s) {
  state_->inner = s;
  changed("set_content_size");
  return {};
}

Result<void> FakeWindow::maximize_impl() {
  state_->maximized = true;
  changed("maximize");
  return {};
}

Result<void> FakeWindow::unmaximize_impl() {
  state_->maximized = false;
  changed("unmaximize");
  return {};
}

Result<void> FakeWindow::set_fullscreen_impl(bool on) {
  // Only leaving full screen can be refused, and a refusal leaves both the state and `calls` as
  // they were.
  if (!on && state_->spec.keep_fullscreen) return fail("the window stays full screen");
  state_->fullscreen = on;
  changed("set_fullscreen");
  return {};
}

Result<void> FakeWindow::show_impl() {
  state_->visible = true;
  changed("show");
  return {};
}

Result<void> FakeWindow::hide_impl() {
  state_->visible = false;
  changed("hide");
  return {};
}

Result<void> FakeWindow::set_focus_impl() {
  state_->focused = true;
  changed("set_focus");
  return {};
}

Result<void> FakeWindow::bring_to_user_impl() {
  state_->focused = true;
  changed("bring_to_user");
  return {};
}

Result<void> FakeWindow::minimize_impl() {
  state_->minimized = true;
  changed("minimize");
  return {};
}

Result<void> FakeWindow::unminimize_impl() {
  state_->minimized = false;
  changed("unminimize");
  return {};
}

Result<void> FakeWindow::request_close_impl() {
  // Noted before the refusal is looked at, so `calls` shows a close that was asked for even when
  // nothing comes of it.
  changed("request_close");
  if (state_->spec.refuse_close) return {};
  // As the real backend does: the close request reaches the application from
  // the loop, and so, posted from inside the window's end, does "destroyed";
  // the application may drop this window object while handling either.
  auto& backend = backend_;
  // Holds the shared state and the backend, not `this`, since the window object may be gone by the
  // time this runs.
  backend.post([&backend, state = state_] {
    // Of two closes queued for one window, the second stops here, so the events are sent once.
    if (!state->alive) return;
    backend.emit(state->label, WindowEvent{WindowEventKind::close_requested});
    // Set only after the handler returns, so the window still answers queries while
    // close_requested is handled. Prints still waiting are then discarded without their `started`
    // being called.
    state->alive = false;
    state->waiting_prints.clear();
    backend.post([&backend, label = state->label] { backend.emit(label, WindowEvent{WindowEventKind::destroyed}); });
  });
  return {};
}

Result<void> FakeWindow::run_editing_command_impl(EditingCommand command) {
  state_->editing_commands.push_back(command);
  changed("run_editing_command");
  return {};
}

Result<void> FakeWindow::show_about_impl(const AboutDetails& about) {
  state_->about_panels.push_back(about);
  changed("show_about");
  return {};
}

void FakeWindow::print_silently_impl(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths,
                                     std::function<void(PrintStart)> started) {
  {
    std::lock_guard lock(backend_.mutex_);
    backend_.printed_lengths_.push_back(lengths);
  }
  // Called after the lock is released: a print that starts at once takes the same mutex in
  // start_print(), and it is not recursive.
  backend_.print(state_, media, std::move(started));
}

void FakeWindow::render_pdf_impl(const ReceiptPage& page, std::function<void(Result<RenderedPdf>)> done) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(backend_.mutex_);
    backend_.rendered_pages_.push_back(page);
    // Read when the render is asked for, so a later fail_renders() does not change the outcome of
    // one already queued.
    failure = backend_.render_failure_;
  }
  // Reported from the loop, as the engine reports a finished render later.
  backend_.post([state = state_, page, failure, done = std::move(done)] {
    // When the window has closed in the meantime, `done` is dropped without being called.
    if (!state->alive) return;
    if (failure) {
      done(fail(*failure));
      return;
    }
    const std::string text = "%PDF-fake " + state->url;
    // The content is 60 mm long: a minimum of 80 gives 80, a maximum of 50 gives 50, and a maximum
    // of 0 sets no limit. The maximum is applied last, so it wins over a larger minimum.
    double length = std::max(page.min_length_mm, FakeBackend::kFakeContentLengthMm);
    if (page.max_length_mm > 0) length = std::min(length, page.max_length_mm);
    done(RenderedPdf{{text.begin(), text.end()}, length});
  });
}

Result<void> FakeBackend::init(const BackendOptions& options, WebEventSink& web, WindowEventSink& windows) {
  options_ = options;
  // Both sinks are kept by address and must outlive their use here.
  web_ = &web;
  window_sink_ = &windows;
  return {};
}

bool FakeBackend::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (dropping_) return true;  // accepted, then dropped unrun
    queue_.push_back(std::move(fn));
  }
  wakeup_.notify_all();
  return true;
}

// Work posted by a closure is run and counted in the same call. The stall is looked at before each
// closure, so one that stalls the loop stops the drain after itself.
std::size_t FakeBackend::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (stalled_ || queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

// quit_ is never reset, so a quit() made before or inside on_ready ends the loop before any queued
// work runs. Work still queued at a quit stays there.
void FakeBackend::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  on_ready();
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!stalled_ && !queue_.empty()) {
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
      continue;
    }
    // Woken by post(), quit() and stall(); the loop tests its conditions again each time, so a
    // spurious wakeup does no harm.
    wakeup_.wait(lock);
  }
  running_ = false;
}

void FakeBackend::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wakeup_.notify_all();
}

bool FakeBackend::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void FakeBackend::stall(bool on) {
  {
    std::lock_guard lock(mutex_);
    stalled_ = on;
  }
  wakeup_.notify_all();
}

void FakeBackend::drop_posted(bool on) {
  // Declared outside the locked block so that the closures are destroyed after the unlock; a
  // destructor that posts would otherwise deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropping_ = on;
    if (on) dropped.swap(queue_);
  }
}

Result<void> FakeBackend::install_menu(const MenuBar& menu) {
  if (!menu_failure_.empty()) return fail(menu_failure_);
  menus_.push_back(menu);
  return {};
}

Result<std::unique_ptr<NativeWindow>> FakeBackend::create_window(const WindowSpec& spec) {
  if (!window_failure_.empty()) return fail(window_failure_);
  auto state = std::make_shared<FakeWindowState>();
  state->label = spec.label;
  state->spec = spec;
  state->url = spec.url;
  state->inner = {static_cast<std::uint32_t>(spec.size.width), static_cast<std::uint32_t>(spec.size.height)};
  state->decorated = spec.decorations;
  state->resizable = spec.resizable;
  state->visible = spec.visible;
  state->focused = spec.focus;
  state->fullscreen = spec.fullscreen;
  // Centres the outer frame on the first monitor: 800x600 with a 30 pixel bar on 1920x1080 lands
  // at x (1920-800)/2 = 560 and y (1080-630)/2 = 225.
  if (spec.center && !monitors_.empty()) {
    const auto& m = monitors_.front();
    auto outer_h = state->inner.height + (state->decorated ? state->title_bar : 0);
    state->position = {m.position.x + static_cast<std::int32_t>((m.size.width - state->inner.width) / 2),
                       m.position.y + static_cast<std::int32_t>((m.size.height - outer_h) / 2)};
  }
  // The entry stays after the window closes; a new window of the same label replaces it.
  windows_[spec.label] = state;
  return std::make_unique<FakeWindow>(*this, state);
}

PrinterState FakeBackend::printer_state() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = printer_read_hook_;
  }
  // Runs unlocked and before the printers are read, so a hook may block or call set_printers(),
  // and this read returns what it set.
  if (hook) hook();
  std::lock_guard lock(mutex_);
  return printers_;
}

// A window runs one print at a time; a waiting one is counted, and gets its result, only when it
// starts.
void FakeBackend::print(const std::shared_ptr<FakeWindowState>& window, const std::optional<MediaSize>& media,
                        std::function<void(PrintStart)> started) {
  if (window->printing) {
    window->waiting_prints.push_back({media, std::move(started)});
    return;
  }
  start_print(window, media, std::move(started));
}

void FakeBackend::start_print(const std::shared_ptr<FakeWindowState>& window, const std::optional<MediaSize>& media,
                              std::function<void(PrintStart)> started) {
  PrintStart result;
  bool held;
  {
    std::lock_guard lock(mutex_);
    printed_media_.push_back(media);
    result = print_result_;
    held = hold_prints_;
  }
  // One that fails while being started is over at once, and told so first.
  window->printing = result == PrintStart::started;
  // `printing` is already set for a started print, so another print asked for inside this callback
  // waits its turn.
  started(result);
  if (result == PrintStart::failed) {
    // No end will be posted for a failed print, so the next waiting one starts from here.
    finish_print(window);
  } else if (!held) {
    post([this, window] { finish_print(window); });
  }
}

void FakeBackend::finish_print(const std::shared_ptr<FakeWindowState>& window) {
  window->printing = false;
  if (window->waiting_prints.empty()) return;
  auto next = std::move(window->waiting_prints.front());
  // Removed before it starts: a failed start comes back into finish_print(), which must find the
  // one after it.
  window->waiting_prints.pop_front();
  start_print(window, next.media, std::move(next.started));
}

void FakeBackend::set_printers(PrinterState state) {
  std::lock_guard lock(mutex_);
  printers_ = std::move(state);
}

void FakeBackend::on_printer_read(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  printer_read_hook_ = std::move(hook);
}

void FakeBackend::set_print_result(PrintStart result) {
  std::lock_guard lock(mutex_);
  print_result_ = result;
}

void FakeBackend::hold_prints(bool on) {
  std::lock_guard lock(mutex_);
  hold_prints_ = on;
}

void FakeBackend::finish_prints() {
  post([this] {
    for (auto& [label, window] : windows_) {
      // Ends one print per window. While prints are held, the next waiting one starts and runs on
      // until another finish_prints().
      if (window->printing) finish_print(window);
    }
  });
}

void FakeBackend::fail_renders(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  render_failure_ = std::move(message);
}

std::vector<ReceiptPage> FakeBackend::rendered_pages() const {
  std::lock_guard lock(mutex_);
  return rendered_pages_;
}

std::vector<std::optional<LengthRange>> FakeBackend::printed_lengths() const {
  std::lock_guard lock(mutex_);
  return printed_lengths_;
}

// Includes prints that failed while being started, but not those still waiting.
std::size_t FakeBackend::print_count() const {
  std::lock_guard lock(mutex_);
  return printed_media_.size();
}

std::vector<std::optional<MediaSize>> FakeBackend::printed_media() const {
  std::lock_guard lock(mutex_);
  return printed_media_;
}

std::shared_ptr<FakeWindowState> FakeBackend::window_state(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void FakeBackend::emit(const std::string& label, const WindowEvent& event) {
  if (window_sink_) window_sink_->on_window_event(label, event);
}

void FakeBackend::lose_display() {
  // Every window is dead before the application is told, so what it asks of them in its handler
  // already fails. No destroyed events are sent.
  for (auto& [label, window] : windows_) window->alive = false;
  if (window_sink_) window_sink_->on_display_lost();
}

}  // namespace tillora::platform::fake
