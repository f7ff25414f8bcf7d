#pragma once
// The asynchronous task runtime: a fixed pool for short tasks, and a blocking
// pool that grows so that no blocking job ever waits behind another's.
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace tillora::platform {

class BlockingPool {
 public:
  BlockingPool() = default;
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs job on an idle pool thread, or on a new one when none is idle.
  // Fails once the pool has been shut down.
  Result<void> spawn(std::function<void()> job);
  void shutdown();

 private:
  void worker();

  std::mutex mutex_;
  bool shut_down_ = false;
  std::condition_variable wake_;
  std::vector<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The shell's tasks are short and never block (a blocking wait goes to the
// blocking pool, which grows as needed), so two workers serve them; one per
// core would only hold idle threads, their stacks and allocator arenas.
inline constexpr std::size_t kDefaultWorkers = 2;

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers = kDefaultWorkers);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

  // Runs job on the blocking pool. When the job cannot run (the pool has shut
  // down, or it is dropped unrun at shutdown) or throws, on_failure receives
  // the runtime's description of the failed task instead.
  void spawn_blocking(std::function<void()> job, std::function<void(std::string)> on_failure);

  BlockingPool& blocking() { return blocking_; }
  // Created on first use, so a start that ends in its setup step starts none
  // of the pool's threads.
  boost::asio::thread_pool& pool();
  void shutdown();

 private:
  std::size_t workers_;
  std::mutex mutex_;
  bool shut_down_ = false;
  std::unique_ptr<boost::asio::thread_pool> pool_;
  BlockingPool blocking_;
};

}  // namespace tillora::platform
