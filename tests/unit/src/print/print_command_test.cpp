/*
 * Drives print_silent against a fake backend and checks the answer, the time it takes and the
 * number of prints started. The fixture runs the main loop on its own thread, so the test thread
 * can make calls, stall the loop or drop its posted work. Answers come back through a promise held
 * in an Outcome, and HeldRead blocks one printer read to force a chosen interleaving. Calls made
 * in one test share one PrintOrder, which is what keeps their prints in sequence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "src/print/print_command.hpp"
#include "tests/support/fake_app.hpp"

namespace tillora::print {
namespace {

using namespace std::chrono_literals;
using platform::InvokeAnswer;

// An application on the in-memory backend whose main loop the test drives
// by hand; the window `main` exists.
class PrintFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::FakeShell shell;
    auto built = shell.build();
    ASSERT_TRUE(built) << built.error();
    app = std::move(*built);
    fake = shell.fake;
    fake->set_printers({true, 1, "Receipt Printer", true});
    // run() blocks until the application quits, so it gets its own thread and leaves the test
    // thread free.
    loop = std::thread([this] { app->run(); });
    // Runs after the loop has created the windows.
    std::promise<void> ready;
    ASSERT_TRUE(app->loop().post([&] { ready.set_value(); }));
    ready.get_future().wait();
  }
  // join() returns only once run() has ended, so the stall and the dropping of posted work are
  // lifted before quit() is asked for.
  void TearDown() override {
    fake->stall(false);
    fake->drop_posted(false);
    fake->quit();
    loop.join();
  }

  // The future is initialised from the promise, so the promise must stay declared first.
  struct Outcome {
    std::promise<InvokeAnswer> promise;
    std::future<InvokeAnswer> future = promise.get_future();
  };

  // Returns without waiting for the answer. The answerer shares ownership of the Outcome, so an
  // answer that comes after the test has let go of it still has a live promise to write to.
  std::shared_ptr<Outcome> call(std::chrono::milliseconds limit, std::string webview = "main",
                                std::string window = "main") {
    auto outcome = std::make_shared<Outcome>();
    platform::InvokeCall c;
    c.command = "print_silent";
    c.window_label = std::move(window);
    c.webview_label = std::move(webview);
    c.answerer = platform::Answerer([outcome](InvokeAnswer a) { outcome->promise.set_value(std::move(a)); });
    print_silent(*app, order, std::move(c), limit);
    return outcome;
  }

  // The body is JSON text, which is why the expected answers carry their own quotation marks. A
  // body of another kind makes std::get throw.
  static std::string text(const InvokeAnswer& a) { return std::get<std::string>(a.body); }

  // Holds the next printer read until release() or the end of the test, as a
  // frozen print system does; began() waits until that read has started.
  class HeldRead {
   public:
    // The hook holds the shared state by value, because the backend may still call it after this
    // object is gone.
    explicit HeldRead(platform::fake::FakeBackend& fake) : shared_(std::make_shared<Shared>()) {
      fake.on_printer_read([shared = shared_] {
        // Only the first read to arrive sees false here and blocks. Later reads return at once, so
        // a second call can overtake the first one's read.
        if (shared->taken.exchange(true)) return;
        shared->began.set_value();
        shared->released.wait();
      });
    }
    // An ASSERT that fails returns from the test early; releasing here keeps the blocked reader
    // from waiting forever.
    ~HeldRead() { release(); }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

    void began() { shared_->began_future.wait(); }
    void release() {
      // The exchange lets release() be called by the test and again by the destructor, since a
      // second set_value would throw.
      if (!shared_->release_called.exchange(true)) shared_->release.set_value();
    }

   private:
    struct Shared {
      std::atomic<bool> taken{false};
      std::promise<void> began;
      std::future<void> began_future = began.get_future();
      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      std::atomic<bool> release_called{false};
    };
    std::shared_ptr<Shared> shared_;
  };

  // True when a closure posted now runs on the main loop within the time.
  bool loop_runs(std::chrono::milliseconds within) {
    // Shared with the closure, because after a timeout the closure may still run when this
    // function has returned.
    auto ran = std::make_shared<std::promise<void>>();
    auto future = ran->get_future();
    if (!app->loop().post([ran] { ran->set_value(); })) return false;
    return future.wait_for(within) == std::future_status::ready;
  }

  // Waits out the whole period when the answer is still missing, so a true result costs 100 ms by
  // default; 0 ms only looks at the present state.
  static bool pending(const std::shared_ptr<Outcome>& o, std::chrono::milliseconds for_at_least = 100ms) {
    return o->future.wait_for(for_at_least) == std::future_status::timeout;
  }

  std::unique_ptr<platform::App> app;
  platform::fake::FakeBackend* fake = nullptr;
  // Passed by reference to each print_silent call. Every test has a new fixture, so no places
  // carry over between tests.
  PrintOrder order;
  std::thread loop;
};

TEST_F(PrintFlow, AnswersWithTheMainThreadsWord) {
  struct Case {
    platform::PrinterState printers;
    platform::PrintStart start;
    const char* expected;
  };
  // The rows expecting no_printer all leave the print result at `started`, so only the printer
  // state can have caused that answer. The last row has a usable printer and a print that fails to
  // start.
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
    // Waiting for the answer here keeps the next row's settings from reaching a call still under
    // way.
    auto answer = call(5s)->future.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(text(answer), c.expected);
  }
}

TEST_F(PrintFlow, AStalledMainLoopGivesFailedAtTheLimit) {
  fake->stall(true);
  // Taken before the call, so the measured time covers the full 200 ms limit.
  auto start = std::chrono::steady_clock::now();
  auto outcome = call(200ms);
  // The 10 s only bounds a broken run; the answer is due at about 200 ms.
  ASSERT_EQ(outcome->future.wait_for(10s), std::future_status::ready);
  auto waited = std::chrono::steady_clock::now() - start;
  auto answer = outcome->future.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(text(answer), "\"failed\"");
  EXPECT_GE(waited, 200ms);
  // The print can still start when the loop gets to it; its word is dropped.
  fake->stall(false);
  // Polls for at most 200 * 5 ms = 1 s, leaving early once the print has started.
  for (int i = 0; i < 200 && fake->print_count() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(fake->print_count(), 1u);
}

TEST_F(PrintFlow, ARequestDroppedUnrunGivesFailedAtOnce) {
  fake->drop_posted(true);
  // The 30 s limit is far beyond the 5 s wait below, so an answer in time must come from the
  // dropped request and not from the limit.
  auto outcome = call(30s);
  ASSERT_EQ(outcome->future.wait_for(5s), std::future_status::ready) << "did not answer before the limit";
  EXPECT_EQ(text(outcome->future.get()), "\"failed\"");
  EXPECT_EQ(fake->print_count(), 0u);
}

TEST_F(PrintFlow, ManyCallsWaitSideBySideNotInTurn) {
  // With the loop stalled no print can start, so each call ends only at its own limit.
  fake->stall(true);
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 100; ++i) outcomes.push_back(call(300ms));
  // One after another, 100 waits of 300 ms would take 30 s.
  for (auto& o : outcomes) {
    ASSERT_EQ(o->future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(text(o->future.get()), "\"failed\"");
  }
}

// The first call's printer read ends after the second's; its print still
// starts first, and the second, on the same web view, only once the first has
// finished.
TEST_F(PrintFlow, TwoCallsPrintInTheOrderMade) {
  // A started print now stays unfinished until finish_prints(), which keeps the web view occupied.
  fake->hold_prints(true);
  HeldRead slow_read(*fake);
  auto first = call(5s);
  // Without this wait the second call's read could arrive first and be the one held.
  slow_read.began();
  auto second = call(5s);
  // The second call's read is not held, so only its place behind the first keeps it waiting.
  EXPECT_TRUE(pending(second)) << "the second call's print started before the first's";
  EXPECT_EQ(fake->print_count(), 0u);

  slow_read.release();
  ASSERT_EQ(first->future.wait_for(5s), std::future_status::ready);
  // The answer says that the print has started: it arrives while the print itself is still held
  // unfinished.
  EXPECT_EQ(text(first->future.get()), "\"printed\"");
  EXPECT_TRUE(pending(second)) << "the second print started while the first was running";
  EXPECT_EQ(fake->print_count(), 1u);

  fake->finish_prints();
  ASSERT_EQ(second->future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(text(second->future.get()), "\"printed\"");
  EXPECT_EQ(fake->print_count(), 2u);
}

// The answer of a print system that keeps the reader waiting comes late, but
// the main loop goes on meanwhile.
TEST_F(PrintFlow, AHeldPrinterReadLeavesTheMainLoopRunning) {
  HeldRead frozen(*fake);
  auto outcome = call(5s);
  frozen.began();
  EXPECT_TRUE(loop_runs(1s));
  // A limit of 0 ms only checks that the answer has not come yet, while the read is still held.
  EXPECT_TRUE(pending(outcome, 0ms));
  frozen.release();
  ASSERT_EQ(outcome->future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(text(outcome->future.get()), "\"printed\"");
}

TEST_F(PrintFlow, ThePrintStartsOnTheDefaultPrintersPaperAndItsRollLengths) {
  const platform::MediaSize roll{"roll_80x200mm", 80.0, 200.0};
  platform::PrinterState printers{true, 1, "Receipt Printer", true, roll};
  fake->set_printers(printers);
  EXPECT_EQ(text(call(5s)->future.get()), "\"printed\"");
  // The first print was made without custom lengths and the second with 25 to 1000 mm, which gives
  // the empty and the filled entry checked below.
  printers.custom_lengths = platform::LengthRange{25, 1000};
  fake->set_printers(printers);
  EXPECT_EQ(text(call(5s)->future.get()), "\"printed\"");
  const auto printed = fake->printed_media();
  ASSERT_EQ(printed.size(), 2u);
  ASSERT_TRUE(printed[0]);
  EXPECT_EQ(printed[0]->name, roll.name);
  EXPECT_EQ(printed[0]->width_mm, roll.width_mm);
  EXPECT_EQ(printed[0]->height_mm, roll.height_mm);
  const auto lengths = fake->printed_lengths();
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_FALSE(lengths[0]);
  ASSERT_TRUE(lengths[1]);
  EXPECT_EQ(lengths[1]->min_mm, 25);
  EXPECT_EQ(lengths[1]->max_mm, 1000);
}

// A window that goes away drops the prints waiting on its web view.
TEST_F(PrintFlow, AClosedWindowsWaitingPrintIsFailed) {
  fake->hold_prints(true);
  auto first = call(30s);
  // This answer proves the first print occupies the web view, so the next call has to wait behind
  // it.
  EXPECT_EQ(text(first->future.get()), "\"printed\"");
  auto second = call(30s);
  EXPECT_TRUE(pending(second));
  // Closing goes through the loop because the window belongs to the main thread.
  ASSERT_TRUE(app->loop().post([this] { (void)app->find_window("main")->native->request_close(); }));
  ASSERT_EQ(second->future.wait_for(5s), std::future_status::ready) << "did not answer before the limit";
  EXPECT_EQ(text(second->future.get()), "\"failed\"");
  EXPECT_EQ(fake->print_count(), 1u);
}

// The call came from a window that closed before its print could start.
TEST_F(PrintFlow, APrintWhoseWindowIsGoneIsFailed) {
  // Both labels are equal, so the call passes the rule that a web view must be its window's own,
  // and fails only because no such window exists.
  auto outcome = call(30s, "closed", "closed");
  ASSERT_EQ(outcome->future.wait_for(5s), std::future_status::ready) << "did not answer before the limit";
  EXPECT_EQ(text(outcome->future.get()), "\"failed\"");
  EXPECT_EQ(fake->print_count(), 0u);
}

TEST_F(PrintFlow, AForeignWebViewIsAnErrorAndPrintsNothing) {
  // The window is still `main`, so the differing web view label alone causes the refusal.
  auto answer = call(5s, "other")->future.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(text(answer), "\"current webview is not the window's own webview\"");
  EXPECT_EQ(fake->print_count(), 0u);
}

TEST_F(PrintFlow, AClosedLoopIsARuntimeError) {
  // Work can no longer be posted after this, which is answered as an error with ok false, unlike a
  // print that merely failed.
  app->loop().close();
  auto answer = call(5s)->future.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(text(answer), "\"runtime error: the event loop has been closed\"");
}

}  // namespace
}  // namespace tillora::print
