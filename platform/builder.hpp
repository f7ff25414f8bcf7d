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
  ShellBuilder();

  // Registration order is initialisation order.
  ShellBuilder& extension(std::unique_ptr<Extension> extension);
  // Replaces the default handler, which serves no command.
  ShellBuilder& command_handler(CommandHandler handler);
  ShellBuilder& bridge(BridgeFactory factory);
  ShellBuilder& backend(BackendLoader loader);
  // The application's menu bar, installed once the backend is up.
  ShellBuilder& menu(MenuBar menu);

  // Creates the application object, runs every extension's setup step in
  // order, then loads and starts the backend. A build that fails is the start
  // of an abnormal end: the application's resources are abandoned, not
  // released (the instance socket stays, as after any abnormal end).
  Result<std::unique_ptr<App>> build(AppDescription description);

 private:
  std::vector<std::unique_ptr<Extension>> extensions_;
  CommandHandler handler_;
  BridgeFactory bridge_;
  BackendLoader backend_;
  std::optional<MenuBar> menu_;
};

}  // namespace tillora::platform
