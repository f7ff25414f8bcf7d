/*
 * Builds applications on the in-memory backend by two routes. FakeShell::build() goes through the
 * shell builder, while unbuilt_app() followed by attach_fake_backend() puts one together step by
 * step. LoopThread then runs the loop on a second thread. A failure to describe the program or
 * attach the backend is thrown, but build() returns the builder's failure as a Result that a test
 * can inspect.
 */
#include "tests/support/fake_app.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "config/context.hpp"
#include "src/lib/app_description.hpp"

namespace tillora::testing_support {

platform::BridgeFactory silent_bridge(std::vector<std::string> scripts) {
  return [scripts = std::move(scripts)](platform::App&) { return std::make_unique<SilentBridge>(scripts); };
}

platform::AppDescription program_description(std::string_view origin) {
  auto context = config::build_context(origin);
  if (!context) throw std::runtime_error(context.error());
  auto description = lib::describe_app(*context);
  if (!description) throw std::runtime_error(description.error());
  return std::move(*description);
}

Result<std::unique_ptr<platform::App>> FakeShell::build() {
  platform::ShellBuilder builder;
  for (auto& extension : extensions) builder.extension(std::move(extension));
  // The pointers moved out above are null now, so they are dropped rather than left in the list.
  extensions.clear();
  if (handler) builder.command_handler(std::move(*handler));
  builder.bridge(bridge);
  if (menu) builder.menu(*menu);
  builder.backend([this]() -> Result<std::unique_ptr<platform::Backend>> {
    if (backend_failure) return fail(*backend_failure);
    auto backend = std::make_unique<platform::fake::FakeBackend>();
    // Ownership leaves with the return below, so `fake` is a plain pointer, good only while the
    // backend lives.
    fake = backend.get();
    if (prepare) prepare(*backend);
    return backend;
  });
  return builder.build(description);
}

std::unique_ptr<platform::App> unbuilt_app(std::vector<std::unique_ptr<platform::Extension>> extensions,
                                           platform::CommandHandler handler, platform::AppDescription description) {
  if (!handler) handler = [](platform::App&, platform::InvokeCall&) { return false; };
  return std::make_unique<platform::App>(std::move(description), std::move(extensions), std::move(handler));
}

platform::fake::FakeBackend& attach_fake_backend(platform::App& app, const platform::BridgeFactory& bridge) {
  auto backend = std::make_unique<platform::fake::FakeBackend>();
  auto& fake = *backend;
  auto attached = app.attach_backend(std::move(backend), bridge);
  if (!attached) throw std::runtime_error(attached.error());
  return fake;
}

LoopThread::LoopThread(platform::App& app) : app_(app), thread_([&app] { app.run(); }) {}

LoopThread::~LoopThread() { stop(); }

void LoopThread::on_loop(const std::function<void()>& fn) {
  std::promise<void> done;
  auto posted = app_.loop().post([&] {
    fn();
    done.set_value();
  });
  // A post that failed never sets the promise, so returning here avoids a wait without end.
  ASSERT_TRUE(posted) << posted.error();
  done.get_future().wait();
}

void LoopThread::stop() {
  // Lets the destructor follow an explicit stop(): a thread already joined is left alone.
  if (!thread_.joinable()) return;
  app_.exit();
  thread_.join();
}

}  // namespace tillora::testing_support
