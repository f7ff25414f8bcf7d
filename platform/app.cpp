#include "platform/app.hpp"

#include "platform/fatal.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform {

App::App(config::Context context, std::string invoke_key, std::vector<std::unique_ptr<Extension>> extensions,
         CommandHandler handler)
    : context_(std::move(context)),
      invoke_key_(std::move(invoke_key)),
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

Result<void> App::attach_backend(std::unique_ptr<Backend> backend, BridgeFactory bridge, BackendOptions options) {
  backend_ = std::move(backend);
  bridge_ = bridge(*this);
  options.schemes = bridge_->url_schemes();
  options.message_handler = bridge_->message_handler();
  auto ready = backend_->init(options, *bridge_, *this);
  if (!ready) return ready;
  backend_->set_default_icon(WindowIcon{context_.default_icon_size, context_.default_icon_size,
                                        context_.default_icon_rgba.data()});
  loop_.attach([backend = backend_.get()](std::function<void()> fn) { return backend->post(std::move(fn)); });
  return {};
}

int App::run() {
  backend_->run([this] { create_configured_windows(); });
  exiting_ = true;
  backend_->finish_pending_work();
  // Nothing more may reach the loop; work posted from now on fails and says so.
  loop_.close();
  for (auto& extension : extensions_) extension->on_exit(*this);
  resources_.clear();
  return 0;
}

void App::exit() {
  (void)loop_.post([this] {
    if (backend_) backend_->quit();
  });
}

void App::create_configured_windows() {
  const auto& config = context_.config;
  const auto origin = web_origin(config.frontend_url);
  if (!origin) fatal("Failed to setup app", "the frontend address " + config.frontend_url + " has no web origin");
  // The bridge and its key are for the hosted application's pages alone.
  std::vector<std::string> scripts;
  if (bridge_)
    for (const auto& script : bridge_->page_scripts()) scripts.push_back(guard_page_script(script, *origin));
  for (const auto& wc : config.windows) {
    if (!wc.create) continue;
    auto url = config::resolve_page_address(wc.url, config.frontend_url);
    if (!url) fatal("Failed to setup app", url.error());
    WindowSpec spec{
        .label = wc.label,
        .url = *url,
        .title = wc.title,
        .size = wc.size,
        .min_size = wc.min_size,
        .max_size = wc.max_size,
        .center = wc.center,
        .resizable = wc.resizable,
        .maximizable = wc.maximizable,
        .minimizable = wc.minimizable,
        .closable = wc.closable,
        // Created unshown: the extensions place it before it first appears.
        .visible = false,
        .focus = wc.focus,
        .focusable = wc.focusable,
        .decorations = wc.decorations,
        .fullscreen = wc.fullscreen,
        .maximized = wc.maximized,
        .zoom_hotkeys = wc.zoom_hotkeys,
        .drag_drop = wc.drag_drop,
        .background = wc.background,
        .user_scripts = scripts,
        .user_script_allow_list = {user_script_pattern(*origin)},
    };
    auto native = backend_->create_window(spec);
    if (!native) fatal("Failed to setup app", native.error());
    auto& window = windows_[wc.label];
    window = Window{wc.label, std::move(*native)};
    for (auto& extension : extensions_) extension->on_window_created(*this, window);
    if (wc.visible) {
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
