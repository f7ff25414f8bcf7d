/*
 * Collects the shell's parts through chainable setters, then build() moves them into an App and
 * brings it up step by step. The extensions and the handler are moved out, so a builder serves one
 * build. Once the App exists, a failed step abandons its resources.
 */
#include "platform/builder.hpp"


namespace tillora::platform {

ShellBuilder::ShellBuilder() : handler_([](App&, InvokeCall&) { return false; }) {}

ShellBuilder& ShellBuilder::extension(std::unique_ptr<Extension> extension) {
  extensions_.push_back(std::move(extension));
  return *this;
}

ShellBuilder& ShellBuilder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::bridge(BridgeFactory factory) {
  bridge_ = std::move(factory);
  return *this;
}

ShellBuilder& ShellBuilder::backend(BackendLoader loader) {
  backend_ = std::move(loader);
  return *this;
}

ShellBuilder& ShellBuilder::menu(MenuBar menu) {
  menu_ = std::move(menu);
  return *this;
}

Result<std::unique_ptr<App>> ShellBuilder::build(AppDescription description) {
  // Both checks come before anything is moved, so a refusal here leaves the registered extensions
  // in the builder.
  if (!backend_) return fail("no backend was given");
  if (!bridge_) return fail("no command bridge was given");
  auto app = std::make_unique<App>(std::move(description), std::move(extensions_), std::move(handler_));
  // Runs while `app` is still alive; the return then destroys it with its resource table already
  // abandoned.
  auto abandon = [&app](std::string error) {
    app->resources().abandon();
    return fail(std::move(error));
  };
  if (auto setup = app->setup_extensions(); !setup) return abandon(setup.error());
  auto backend = backend_();
  if (!backend) return abandon(backend.error());
  if (auto attached = app->attach_backend(std::move(*backend), bridge_); !attached) return abandon(attached.error());
  // The backend pointer is null until attach_backend() has stored it, so the menu comes last.
  if (menu_) {
    if (auto installed = app->backend()->install_menu(*menu_); !installed)
      return abandon("menu bar: " + installed.error());
  }
  return app;
}

}  // namespace tillora::platform
