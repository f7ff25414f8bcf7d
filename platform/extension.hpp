#pragma once
// A unit registered with the shell under a name: a setup step run during
// build, hooks on window and application events, and page commands reached as
// "plugin:<name>|<command>".
#include <string>

#include "base/result.hpp"
#include "platform/invoke.hpp"
#include "platform/window_events.hpp"

namespace tillora::platform {

class App;
struct Window;

class Extension {
 public:
  virtual ~Extension() = default;
  virtual std::string name() const = 0;
  // Runs on the main thread during build, in registration order. May end the process.
  virtual Result<void> setup(App&) { return {}; }
  virtual void on_window_created(App&, Window&) {}
  virtual void on_window_event(App&, Window&, const WindowEvent&) {}
  virtual void on_exit(App&) {}
  // True when the extension serves the command; it then owns the answer.
  virtual bool handle_command(App&, const std::string& /*command*/, InvokeCall& /*call*/) { return false; }
};

}  // namespace tillora::platform
