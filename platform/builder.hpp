#pragma once
// The record the start function fills in and hands to the window shell.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace tillora::platform {

class ShellBuilder {
 public:
  using Bridge = std::function<std::unique_ptr<PageBridge>(App&, const std::string& bridge_script)>;

  ShellBuilder(std::string invoke_key, std::string bridge_script);

  // Registration order is initialisation order.
  ShellBuilder& extension(std::unique_ptr<Extension> extension);
  // Replaces the default handler, which serves no command.
  ShellBuilder& command_handler(CommandHandler handler);
  ShellBuilder& bridge(Bridge factory);
  ShellBuilder& backend(BackendLoader loader);
  // The application's menu bar, installed once the backend is up.
  ShellBuilder& menu(MenuBar menu);

  // Creates the application object, runs every extension's setup step in
  // order, then loads and starts the backend.
  Result<std::unique_ptr<App>> build(config::Context context);

 private:
  std::string invoke_key_;
  std::string bridge_script_;
  std::vector<std::unique_ptr<Extension>> extensions_;
  CommandHandler handler_;
  Bridge bridge_;
  BackendLoader backend_;
  std::optional<MenuBar> menu_;
};

// Options the backend needs, derived from the context.
Result<BackendOptions> backend_options(const config::Context& context);

}  // namespace tillora::platform
