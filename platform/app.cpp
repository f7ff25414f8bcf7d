#include "platform/app.hpp"

#include "platform/fatal.hpp"
#include "platform/kiosk.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform {

App::App(AppDescription description, std::vector<std::unique_ptr<Extension>> extensions, CommandHandler handler)
    : description_(std::move(description)),
      extensions_(std::move(extensions)),
      handler_(std::move(handler)) {}

App::~App() {
  loop_.close();
  windows_.clear();
  bridge_.reset();
  runtime_.shutdown();
}

Result<void> App::setup_extensions() {
  for (auto& extension : extensions_) {
    auto done = extension->setup(*this);
    if (!done) return fail(extension->name() + ": " + done.error());
  }
  return {};
}

Result<void> App::attach_backend(std::unique_ptr<Backend> backend, const BridgeFactory& bridge) {
  backend_ = std::move(backend);
  bridge_ = bridge(*this);
  BackendOptions options;
  options.application_id = description_.identifier;
  options.data_directory = description_.data_directory;
  options.schemes = bridge_->url_schemes();
  options.message_handler = bridge_->message_handler();
  options.inspect = description_.inspect;
  auto ready = backend_->init(options, *bridge_, *this);
  if (!ready) return ready;
  const auto& icon = description_.icon;
  if (!icon.rgba.empty()) backend_->set_default_icon(WindowIcon{icon.width, icon.height, icon.rgba.data()});
  loop_.attach([backend = backend_.get()](std::function<void()> fn) { return backend->post(std::move(fn)); });
  return {};
}

int App::run() {
  backend_->run([this] { create_described_windows(); });
  exiting_ = true;
  backend_->finish_pending_work();
  run_exit_work();
  return 0;
}

void App::run_exit_work() {
  // Nothing more may reach the loop; work posted from now on fails and says so.
  loop_.close();
  for (auto& extension : extensions_) extension->on_exit(*this);
  resources_.clear();
}

void App::exit() {
  (void)loop_.post([this] {
    if (backend_) backend_->quit();
  });
}

void App::on_display_lost() {
  exiting_ = true;
  // Every window lived on the display that is gone; asked anything now, it
  // would ask the dead connection. The windows are let go, and the exit work
  // runs on what the extensions kept from their events.
  windows_.clear();
  run_exit_work();
}

void App::create_described_windows() {
  // The bridge and its key are for the hosted application's pages alone.
  const auto& origin = description_.page_script_origin;
  std::vector<std::string> scripts;
  if (bridge_)
    for (const auto& script : bridge_->page_scripts()) scripts.push_back(guard_page_script(script, origin));
  for (const auto& described : description_.windows) {
    auto spec = description_.kiosk ? kiosk_window(described) : described;
    spec.user_scripts = scripts;
    spec.user_script_allow_list = {user_script_pattern(origin)};
    // Created unshown: the extensions place it before it first appears.
    spec.visible = false;
    auto native = backend_->create_window(spec);
    if (!native) fatal("Failed to setup app", native.error());
    auto& window = windows_[spec.label];
    window = Window{spec.label, std::move(*native)};
    for (auto& extension : extensions_) extension->on_window_created(*this, window);
    if (described.visible) {
      auto shown = window.native->is_visible();
      if (!shown || !*shown) (void)window.native->show();
    }
  }
}

void App::on_window_event(const std::string& label, const WindowEvent& event) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  for (auto& extension : extensions_) extension->on_window_event(*this, it->second, event);
  if (event.kind == WindowEventKind::destroyed) {
    windows_.erase(it);
    if (windows_.empty() && !exiting_) backend_->quit();
  }
}

Window* App::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

Extension* App::find_extension(const std::string& name) {
  for (auto& extension : extensions_)
    if (extension->name() == name) return extension.get();
  return nullptr;
}

}  // namespace tillora::platform
