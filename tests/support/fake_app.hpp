#pragma once
// The application object on the in-memory backend, as every unit test that
// needs one builds it: described as the program describes itself, built the
// way the program builds it, and, where a test wants, its loop run on a thread
// of its own that plays the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/builder.hpp"
#include "platform/fake/fake_backend.hpp"

namespace tillora::testing_support {

inline constexpr std::string_view kTestOrigin = "https://app.tillora.example";

// A bridge that serves nothing; its page scripts are the ones given.
class SilentBridge final : public platform::PageBridge {
 public:
  explicit SilentBridge(std::vector<std::string> scripts = {}) : scripts_(std::move(scripts)) {}
  std::vector<std::string> page_scripts() const override { return scripts_; }
  void on_scheme_request(const std::string&, platform::SchemeRequest, platform::SchemeResponder) override {}
  void on_script_message(const std::string&, std::string, const platform::ScriptMessageSender&) override {}

 private:
  std::vector<std::string> scripts_;
};

platform::BridgeFactory silent_bridge(std::vector<std::string> scripts = {});

// The program's own description of itself with the hosted application at `origin`.
platform::AppDescription program_description(std::string_view origin = kTestOrigin);

// The pieces a shell is built from; build() hands them to the shell builder
// with an in-memory backend, which `fake` names once it is loaded.
struct FakeShell {
  platform::AppDescription description = program_description();
  std::vector<std::unique_ptr<platform::Extension>> extensions;
  std::optional<platform::CommandHandler> handler;
  platform::BridgeFactory bridge = silent_bridge();
  std::optional<platform::MenuBar> menu;
  // Runs on the backend when it is loaded, before the shell takes it.
  std::function<void(platform::fake::FakeBackend&)> prepare;
  // When set, loading the backend fails with this error instead.
  std::optional<std::string> backend_failure;

  Result<std::unique_ptr<platform::App>> build();
  platform::fake::FakeBackend* fake = nullptr;
};

// An application not yet built: extensions' setup and the backend are the
// test's to run, as the builder would.
std::unique_ptr<platform::App> unbuilt_app(std::vector<std::unique_ptr<platform::Extension>> extensions = {},
                                           platform::CommandHandler handler = {},
                                           platform::AppDescription description = program_description());
// Attaches a fresh in-memory backend and the given bridge; hands back the backend.
platform::fake::FakeBackend& attach_fake_backend(platform::App& app,
                                                 const platform::BridgeFactory& bridge = silent_bridge());

// Runs an application's loop on its own thread until stop(), which asks the
// application to exit and waits for the loop to end.
class LoopThread {
 public:
  explicit LoopThread(platform::App& app);
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  // Runs fn on the loop and waits for it; work fn posts runs after it.
  void on_loop(const std::function<void()>& fn);
  void stop();

 private:
  platform::App& app_;
  std::thread thread_;
};

}  // namespace tillora::testing_support
