#pragma once
// An application object on the in-memory backend, as the guard sees it at
// build time, with no extensions of its own.
#include <memory>
#include <stdexcept>

#include "config/context.hpp"
#include "platform/app.hpp"
#include "platform/fake/fake_backend.hpp"

namespace tillora::shell::single_instance::testing_support {

class SilentBridge final : public platform::PageBridge {
 public:
  std::vector<std::string> page_scripts() const override { return {}; }
  void on_scheme_request(const std::string&, platform::SchemeRequest, platform::SchemeResponder) override {}
  void on_script_message(const std::string&, std::string, const platform::ScriptMessageSender&) override {}
};

inline std::unique_ptr<platform::App> make_app() {
  auto context = config::build_context("http://127.0.0.1:47810");
  if (!context) throw std::runtime_error(context.error());
  return std::make_unique<platform::App>(std::move(*context), "k", std::vector<std::unique_ptr<platform::Extension>>{},
                                         [](platform::App&, platform::InvokeCall&) { return false; });
}

// Attaches a fresh in-memory backend and hands back a view of it.
inline platform::fake::FakeBackend& attach_fake_backend(platform::App& app) {
  auto backend = std::make_unique<platform::fake::FakeBackend>();
  auto& fake = *backend;
  auto attached = app.attach_backend(
      std::move(backend), [](platform::App&) { return std::make_unique<SilentBridge>(); }, platform::BackendOptions{});
  if (!attached) throw std::runtime_error(attached.error());
  return fake;
}

}  // namespace tillora::shell::single_instance::testing_support
