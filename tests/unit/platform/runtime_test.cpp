#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/event_loop.hpp"
#include "platform/resource_table.hpp"
#include "platform/task_runtime.hpp"

namespace tillora::platform {
namespace {

using namespace std::chrono_literals;

TEST(EventLoop, KeepsWorkUntilTheBackendAttachesThenPostsInOrder) {
  EventLoop loop;
  std::vector<int> order;
  ASSERT_TRUE(loop.post([&] { order.push_back(1); }));
  ASSERT_TRUE(loop.post([&] { order.push_back(2); }));
  std::vector<std::function<void()>> handed;
  loop.attach([&](std::function<void()> fn) {
    handed.push_back(std::move(fn));
    return true;
  });
  ASSERT_TRUE(loop.post([&] { order.push_back(3); }));
  for (auto& fn : handed) fn();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(EventLoop, ClosingDropsQueuedWorkAndRefusesMore) {
  EventLoop loop;
  auto promise = std::make_shared<std::promise<int>>();
  auto future = promise->get_future();
  ASSERT_TRUE(loop.post([promise] { promise->set_value(1); }));
  promise.reset();
  loop.close();
  // The dropped closure released its promise unanswered.
  EXPECT_THROW(future.get(), std::future_error);
  auto refused = loop.post([] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kEventLoopClosed);
}

TEST(BlockingPool, NoJobWaitsBehindAnother) {
  TaskRuntime runtime(2);
  constexpr int kJobs = 40;
  std::mutex mutex;
  std::condition_variable all_in;
  int waiting = 0;
  std::atomic<int> finished = 0;
  // Every job waits until all of them are running at once: that only ends
  // when the pool runs them side by side.
  for (int i = 0; i < kJobs; ++i) {
    runtime.spawn_blocking(
        [&] {
          std::unique_lock lock(mutex);
          ++waiting;
          all_in.notify_all();
          all_in.wait_for(lock, 20s, [&] { return waiting == kJobs; });
          if (waiting == kJobs) ++finished;
        },
        [](std::string) {});
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(all_in.wait_for(lock, 20s, [&] { return waiting == kJobs; }));
  lock.unlock();
  runtime.shutdown();
  EXPECT_EQ(finished.load(), kJobs);
}

TEST(BlockingPool, ReportsAThrowingJobAndOneThatCannotRun) {
  TaskRuntime runtime(1);
  std::promise<std::string> thrown;
  runtime.spawn_blocking([] { throw std::runtime_error("boom"); }, [&](std::string why) { thrown.set_value(why); });
  EXPECT_EQ(thrown.get_future().get(), "task panicked: boom");

  runtime.shutdown();
  std::string refused;
  bool ran = false;
  runtime.spawn_blocking([&] { ran = true; }, [&](std::string why) { refused = why; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(refused, "task was cancelled");
}

class Tracked final : public Resource {
 public:
  Tracked(std::vector<int>& log, int id) : log_(log), id_(id) {}
  ~Tracked() override { log_.push_back(id_); }

 private:
  std::vector<int>& log_;
  int id_;
};

TEST(ResourceTable, ClearingReleasesEveryResourceNewestFirst) {
  std::vector<int> released;
  ResourceTable table;
  table.add(std::make_unique<Tracked>(released, 1));
  table.add(std::make_unique<Tracked>(released, 2));
  EXPECT_EQ(table.size(), 2u);
  table.clear();
  EXPECT_EQ(released, (std::vector<int>{2, 1}));
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace tillora::platform
