#include "shell/single_instance/single_instance.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/app.hpp"
#include "shell/single_instance/instance_lock.hpp"
#include "shell/single_instance/invocation.hpp"
#include "shell/single_instance/listener.hpp"
#include "shell/single_instance/message.hpp"
#include "shell/single_instance/probe.hpp"
#include "shell/single_instance/socket_path.hpp"

namespace tillora::shell::single_instance {

SingleInstance::SingleInstance(Callback callback, std::optional<std::string> identifier)
    : callback_(std::move(callback)), identifier_(std::move(identifier)) {}

Result<void> SingleInstance::setup(platform::App& app) {
  auto path = socket_path(identifier_ ? *identifier_ : app.context().config.identifier);
  if (!path) return {};

  switch (notify_running_instance(*path, build_message(current_directory(), command_line()))) {
    case ProbeOutcome::notified:
      // Worker threads already exist, so no exit work may run: it would wait
      // on them or tear down what they use.
      std::fflush(stdout);
      _exit(0);
    case ProbeOutcome::unusable:
      return {};
    case ProbeOutcome::nobody_listening:
      break;
  }

  // Left behind by an instance that ended abnormally.
  ::unlink(path->c_str());
  auto listener = std::make_shared<Listener>(
      app.runtime().pool().get_executor(), *path,
      [&app, callback = callback_](std::vector<std::string> arguments, std::string directory) {
        callback(app, std::move(arguments), std::move(directory));
      });
  app.resources().add(std::make_unique<InstanceLock>(listener));
  listener->start();
  return {};
}

}  // namespace tillora::shell::single_instance
