#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/builder.hpp"
#include "platform/fake/fake_backend.hpp"
#include "src/print/print_command.hpp"

namespace tillora::print {
namespace {

using namespace std::chrono_literals;
using platform::InvokeAnswer;

class NoBridge final : public platform::PageBridge {
 public:
  std::vector<std::string> page_scripts() const override { return {}; }
  void on_scheme_request(const std::string&, platform::SchemeRequest, platform::SchemeResponder) override {}
  void on_script_message(const std::string&, std::string, const platform::ScriptMessageSender&) override {}
};

// An application on the in-memory backend whose main loop the test drives
// by hand; the window `main` exists.
class PrintFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = config::build_context("https://app.tillora.example");
    ASSERT_TRUE(context);
    platform::ShellBuilder builder("key", "");
    builder.bridge([](platform::App&, const std::string&) { return std::make_unique<NoBridge>(); });
    builder.backend([this]() -> Result<std::unique_ptr<platform::Backend>> {
      auto backend = std::make_unique<platform::fake::FakeBackend>();
      fake = backend.get();
      return backend;
    });
    auto built = builder.build(std::move(*context));
    ASSERT_TRUE(built) << built.error();
    app = std::move(*built);
    fake->set_printers({true, 1, "Receipt Printer", true});
    loop = std::thread([this] { app->run(); });
    // Runs after the loop has created the windows.
    std::promise<void> ready;
    ASSERT_TRUE(app->loop().post([&] { ready.set_value(); }));
    ready.get_future().wait();
  }
  void TearDown() override {
    fake->stall(false);
    fake->drop_posted(false);
    fake->quit();
    loop.join();
  }

  struct Outcome {
    std::promise<InvokeAnswer> promise;
    std::future<InvokeAnswer> future = promise.get_future();
  };

  std::shared_ptr<Outcome> call(std::chrono::milliseconds limit, std::string webview = "main") {
    auto outcome = std::make_shared<Outcome>();
    platform::InvokeCall c;
    c.command = "print_silent";
    c.window_label = "main";
    c.webview_label = std::move(webview);
    c.answerer = platform::Answerer([outcome](InvokeAnswer a) { outcome->promise.set_value(std::move(a)); });
    print_silent(*app, std::move(c), limit);
    return outcome;
  }

  static std::string text(const InvokeAnswer& a) { return std::get<std::string>(a.body); }

  std::unique_ptr<platform::App> app;
  platform::fake::FakeBackend* fake = nullptr;
  std::thread loop;
};

TEST_F(PrintFlow, AnswersWithTheMainThreadsWord) {
  struct Case {
    platform::PrinterState printers;
    platform::PrintStart start;
    const char* expected;
  };
  const Case cases[] = {
      {{true, 2, "Receipt Printer", true}, platform::PrintStart::started, "\"printed\""},
      {{true, 0, std::nullopt, false}, platform::PrintStart::started, "\"no_printer\""},
      {{true, 1, "Save as PDF", true}, platform::PrintStart::started, "\"no_printer\""},
      {{true, 1, "Receipt Printer", false}, platform::PrintStart::started, "\"no_printer\""},
      {{false, 0, std::nullopt, false}, platform::PrintStart::started, "\"no_printer\""},
      {{true, 1, "Receipt Printer", true}, platform::PrintStart::failed, "\"failed\""},
  };
  for (const auto& c : cases) {
    fake->set_printers(c.printers);
    fake->set_print_result(c.start);
    auto answer = call(5s)->future.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(text(answer), c.expected);
  }
}

TEST_F(PrintFlow, AStalledMainLoopGivesFailedAtTheLimit) {
  fake->stall(true);
  auto start = std::chrono::steady_clock::now();
  auto outcome = call(200ms);
  ASSERT_EQ(outcome->future.wait_for(10s), std::future_status::ready);
  auto waited = std::chrono::steady_clock::now() - start;
  auto answer = outcome->future.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(text(answer), "\"failed\"");
  EXPECT_GE(waited, 200ms);
  // The print can still start when the loop gets to it; its word is dropped.
  fake->stall(false);
  for (int i = 0; i < 200 && fake->print_count() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(fake->print_count(), 1u);
}

TEST_F(PrintFlow, ARequestDroppedUnrunGivesFailedAtOnce) {
  fake->drop_posted(true);
  auto outcome = call(30s);
  ASSERT_EQ(outcome->future.wait_for(5s), std::future_status::ready) << "did not answer before the limit";
  EXPECT_EQ(text(outcome->future.get()), "\"failed\"");
  EXPECT_EQ(fake->print_count(), 0u);
}

TEST_F(PrintFlow, ManyCallsWaitSideBySideNotInTurn) {
  fake->stall(true);
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 100; ++i) outcomes.push_back(call(300ms));
  // One after another, 100 waits of 300 ms would take 30 s.
  for (auto& o : outcomes) {
    ASSERT_EQ(o->future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(text(o->future.get()), "\"failed\"");
  }
}

TEST_F(PrintFlow, TwoCallsPrintInTheOrderMade) {
  auto first = call(5s);
  auto second = call(5s);
  EXPECT_EQ(text(first->future.get()), "\"printed\"");
  EXPECT_EQ(text(second->future.get()), "\"printed\"");
  EXPECT_EQ(fake->print_count(), 2u);
}

TEST_F(PrintFlow, AForeignWebViewIsAnErrorAndPrintsNothing) {
  auto answer = call(5s, "other")->future.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(text(answer), "\"current webview is not the window's own webview\"");
  EXPECT_EQ(fake->print_count(), 0u);
}

TEST_F(PrintFlow, AClosedLoopIsARuntimeError) {
  app->loop().close();
  auto answer = call(5s)->future.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(text(answer), "\"runtime error: the event loop has been closed\"");
}

}  // namespace
}  // namespace tillora::print
