#pragma once
// The application object: owns the backend, the windows, the extensions, the
// resource table, the event-loop handle and the task runtime.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_description.hpp"
#include "platform/backend.hpp"
#include "platform/event_loop.hpp"
#include "platform/extension.hpp"
#include "platform/invoke.hpp"
#include "platform/page_bridge.hpp"
#include "platform/resource_table.hpp"
#include "platform/task_runtime.hpp"
#include "platform/window.hpp"

namespace tillora::platform {

class App;

// Serves application commands; true when it owns the call's answer.
using CommandHandler = std::function<bool(App&, InvokeCall&)>;
using BackendLoader = std::function<Result<std::unique_ptr<Backend>>()>;
using BridgeFactory = std::function<std::unique_ptr<PageBridge>(App&)>;

class App final : private WindowEventSink {
 public:
  App(AppDescription description, std::vector<std::unique_ptr<Extension>> extensions, CommandHandler handler);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  EventLoop& loop() { return loop_; }
  TaskRuntime& runtime() { return runtime_; }
  ResourceTable& resources() { return resources_; }
  const CommandHandler& command_handler() const { return handler_; }

  // Build steps after the extensions' setup: bring up the backend and the bridge.
  Result<void> setup_extensions();
  Result<void> attach_backend(std::unique_ptr<Backend> backend, const BridgeFactory& bridge);

  // Runs the loop until the last window closes, exit() is asked or the
  // system asks the program to stop; then does the exit work and returns the
  // exit status.
  int run();
  // Any thread.
  void exit();

  // Main thread only.
  Backend* backend() { return backend_.get(); }
  // From the moment the loop has stopped for good: the windows are gone or going.
  bool exiting() const { return exiting_; }
  Window* find_window(const std::string& label);
  std::vector<std::string> window_labels() const;
  Extension* find_extension(const std::string& name);
  PageBridge* bridge() { return bridge_.get(); }

 private:
  void on_window_event(const std::string& label, const WindowEvent& event) override;
  void on_display_lost() override;
  void run_exit_work();
  void create_described_windows();

  AppDescription description_;
  std::vector<std::unique_ptr<Extension>> extensions_;
  CommandHandler handler_;
  EventLoop loop_;
  TaskRuntime runtime_;
  ResourceTable resources_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<PageBridge> bridge_;
  std::map<std::string, Window> windows_;
  bool exiting_ = false;
};

}  // namespace tillora::platform
