#pragma once
// A running application on the in-memory backend with the real bridge attached.
// The loop runs on a thread of its own, which plays the main thread; tests
// hand it work with on_loop() and read results there.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.hpp"
#include "tests/support/fake_app.hpp"

namespace tillora::bridge::testing_support {

inline constexpr const char* kInvokeKey = "0123456789abcdefghij";
inline constexpr const char* kHostedOrigin = "http://127.0.0.1:47810";
inline constexpr const char* kForeignOrigin = "http://127.0.0.1:47811";
// An extension registered in the fixture; it serves its command "known".
inline constexpr const char* kExtensionName = "till-test";

// Scheme answers as the web view would receive them, from any thread. An
// answer may come after the log is gone, so its responders share the record.
class ResponseLog {
 public:
  platform::SchemeResponder responder();
  std::vector<platform::SchemeResponse> responses() const;
  // Requests ended with no answer.
  std::size_t dropped() const;

 private:
  struct Record {
    std::mutex mutex;
    std::vector<platform::SchemeResponse> responses;
    std::size_t dropped = 0;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

class BridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs fn on the loop thread and waits for it; work fn posts runs after it.
  void on_loop(const std::function<void()>& fn) { loop_->on_loop(fn); }
  // Lets every answer posted so far reach its page.
  void flush() { on_loop([] {}); }

  // A request as the page's bridge script sends it, from the hosted page in `main`.
  platform::SchemeRequest request(const std::string& command, std::string body = "{}") const;
  std::vector<platform::SchemeResponse> send(platform::SchemeRequest request);
  // The scripts evaluated so far in the page of window `main`.
  std::vector<std::string> evaluated_scripts();
  std::string posted(const std::string& command, std::uint32_t callback, std::uint32_t error,
                     const std::string& key = kInvokeKey) const;

  // The program's handler stand-in: "print_silent" is answered from a worker
  // thread, twice; every other name is not served.
  bool handle(platform::App& app, platform::InvokeCall& call);

  platform::fake::FakeBackend* backend_ = nullptr;
  std::unique_ptr<platform::App> app_;
  std::unique_ptr<::tillora::testing_support::LoopThread> loop_;
  std::vector<platform::InvokeCall> handled_;  // loop thread only
  std::promise<void> worker_answered_;
};

}  // namespace tillora::bridge::testing_support
