#include "shell/single_instance/single_instance.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "os/os.hpp"
#include "platform/app.hpp"
#include "platform/log/log.hpp"
#include "shell/single_instance/instance_lock.hpp"
#include "shell/single_instance/invocation.hpp"
#include "shell/single_instance/listener.hpp"
#include "shell/single_instance/message.hpp"
#include "shell/single_instance/probe.hpp"
#include "shell/single_instance/socket_path.hpp"
#include "shell/single_instance/start_lock.hpp"

namespace tillora::shell::single_instance {
namespace {

// Ends the process when a running instance took this start's message, or
// runs but cannot take it: this start must not open a window beside it, and
// the connection it closed unsent reaches the running copy as a start with
// nothing to hand over, which brings its window forward. True when this start
// may go on to become the running instance.
bool hand_over(ProbeOutcome outcome) {
  switch (outcome) {
    case ProbeOutcome::notified:
      // Worker threads already exist, so no exit work may run: it would wait
      // on them or tear down what they use.
      std::fflush(stdout);
      _exit(0);
    case ProbeOutcome::too_long:
      platform::log::process_log().write(platform::log::Level::error, "single-instance",
                                         "Tillora is already running, and this start's command line is longer than "
                                         "the " + std::to_string(kMaxMessageBytes >> 20) +
                                             " MiB it takes from another start: only its window is brought forward");
      std::fflush(stdout);
      _exit(1);
    case ProbeOutcome::unusable:
      return false;
    case ProbeOutcome::nobody_listening:
      return true;
  }
  return false;
}

}  // namespace

SingleInstance::SingleInstance(Callback callback, std::string identifier)
    : callback_(std::move(callback)), identifier_(std::move(identifier)) {}

Result<void> SingleInstance::setup(platform::App& app) {
  auto path = socket_path(identifier_, os::user_runtime_directory());
  if (!path) return {};

  auto message = build_message(current_directory(), command_line());
  if (!hand_over(notify_running_instance(*path, message))) return {};
  // A copy started by an earlier release, before an upgrade, listens on the
  // shared path; it is the running instance as long as it lives. Whatever
  // else is there is none of this start's business.
  if (auto shared = shared_socket_path(identifier_); shared && *shared != *path)
    if (auto older = notify_older_instance(*shared, message);
        older == ProbeOutcome::notified || older == ProbeOutcome::too_long)
      hand_over(older);

  // Nobody listened. Other starts may be finding the same at this moment;
  // under the lock exactly one of them takes over and the rest, probing again
  // once it has let go, find it listening and hand over to it.
  auto lock = StartLock::acquire(start_lock_path(*path));
  if (!lock) return {};
  if (!hand_over(notify_running_instance(*path, message))) return {};

  // Left behind by an instance that ended abnormally.
  ::unlink(path->c_str());
  auto listener = std::make_shared<Listener>(
      app.runtime().pool().get_executor(), *path,
      [&app, callback = callback_](std::vector<std::string> arguments, std::string directory) {
        callback(app, std::move(arguments), std::move(directory));
      });
  app.resources().add(std::make_unique<InstanceLock>(listener));
  // Listening before the lock is let go (at the end of this scope), so the
  // next start's probe finds this instance.
  listener->start();
  return {};
}

}  // namespace tillora::shell::single_instance
