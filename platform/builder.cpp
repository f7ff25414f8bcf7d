#include "platform/builder.hpp"

#include "os/os.hpp"

namespace tillora::platform {

ShellBuilder::ShellBuilder(std::string invoke_key, std::string bridge_script)
    : invoke_key_(std::move(invoke_key)),
      bridge_script_(std::move(bridge_script)),
      handler_([](App&, InvokeCall&) { return false; }) {}

ShellBuilder& ShellBuilder::extension(std::unique_ptr<Extension> extension) {
  extensions_.push_back(std::move(extension));
  return *this;
}

ShellBuilder& ShellBuilder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::bridge(Bridge factory) {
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

Result<std::unique_ptr<App>> ShellBuilder::build(config::Context context) {
  if (!backend_) return fail("no backend was given");
  if (!bridge_) return fail("no command bridge was given");
  auto options = backend_options(context);
  if (!options) return fail(options.error());
  auto app = std::make_unique<App>(std::move(context), std::move(invoke_key_), std::move(extensions_),
                                   std::move(handler_));
  // A build that fails ends the process abnormally: the application is left
  // as it stands, so no resource is released (the instance socket stays, as
  // after any abnormal end).
  if (auto setup = app->setup_extensions(); !setup) {
    (void)app.release();
    return fail(setup.error());
  }
  auto backend = backend_();
  if (!backend) {
    (void)app.release();
    return fail(backend.error());
  }
  auto script = std::move(bridge_script_);
  auto factory = [&](App& a) { return bridge_(a, script); };
  if (auto attached = app->attach_backend(std::move(*backend), factory, std::move(*options)); !attached) {
    (void)app.release();
    return fail(attached.error());
  }
  if (menu_) {
    if (auto installed = app->backend()->install_menu(*menu_); !installed) {
      (void)app.release();
      return fail("menu bar: " + installed.error());
    }
  }
  return app;
}

Result<BackendOptions> backend_options(const config::Context& context) {
  BackendOptions options;
  options.application_id = context.config.identifier;
  auto data = os::app_data_directory(context.config.identifier);
  if (!data) return fail(data.error());
  options.data_directory = *data;
  return options;
}

}  // namespace tillora::platform
