/*
 * Runs short tasks on a Boost.Asio pool created on first use, and blocking jobs from a queue whose
 * threads are added when too few are idle. Jobs given to spawn_blocking are wrapped so that one
 * that throws or never runs reports through its failure callback. Shutdown finishes the blocking
 * side first, then stops and joins the Asio pool if one was created.
 */
#include "platform/task_runtime.hpp"

#include <boost/asio/post.hpp>
#include <utility>

#include "os/os.hpp"

namespace tillora::platform {

BlockingPool::~BlockingPool() { shutdown(); }

Result<void> BlockingPool::spawn(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return fail("the blocking pool has shut down");
  queue_.push_back(std::move(job));
  // idle_ still counts threads that were notified but have not woken, so it is compared with the
  // whole queue: with one idle thread, a second job queued before it wakes gives 1 < 2 and starts
  // a new thread.
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return {};
  }
  try {
    threads_.emplace_back([this] { worker(); });
  } catch (const std::system_error& e) {
    queue_.pop_back();
    return fail(std::string("unable to start a blocking worker: ") + e.what());
  }
  return {};
}

void BlockingPool::worker() {
  os::set_current_thread_name("blocking");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    auto job = std::move(queue_.front());
    queue_.erase(queue_.begin());
    lock.unlock();
    job();
    // Destroys the job's captures while unlocked, since their destructors may call back into the
    // pool.
    job = nullptr;
    lock.lock();
  }
}

void BlockingPool::shutdown() {
  std::vector<std::thread> threads;
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  // Outside the lock, because dropping an unrun job can invoke its failure callback, which may
  // call spawn.
  dropped.clear();
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

TaskRuntime::TaskRuntime(std::size_t workers)
    : workers_(workers ? workers : kDefaultWorkers) {}

boost::asio::thread_pool& TaskRuntime::pool() {
  std::lock_guard lock(mutex_);
  // After shutdown this is a stopped pool with no threads: work posted to it is dropped.
  if (!pool_) pool_ = std::make_unique<boost::asio::thread_pool>(shut_down_ ? 1 : workers_);
  if (shut_down_) pool_->stop();
  return *pool_;
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::function<void()> task) { boost::asio::post(pool(), std::move(task)); }

namespace {

// Reports a job that never ran when it is destroyed unrun.
class BlockingJob {
 public:
  BlockingJob(std::function<void()> job, std::function<void(std::string)> on_failure)
      : job_(std::move(job)), on_failure_(std::move(on_failure)) {}
  // The source must give up its callback, or its destructor would report a cancellation too.
  BlockingJob(BlockingJob&& other) noexcept
      : job_(std::move(other.job_)), on_failure_(std::exchange(other.on_failure_, nullptr)) {}
  BlockingJob(const BlockingJob&) = delete;
  ~BlockingJob() {
    if (on_failure_) on_failure_("task was cancelled");
  }
  void operator()() {
    auto on_failure = std::exchange(on_failure_, nullptr);
    try {
      job_();
    } catch (const std::exception& e) {
      on_failure(std::string("task panicked: ") + e.what());
    } catch (...) {
      on_failure("task panicked");
    }
  }

 private:
  std::function<void()> job_;
  std::function<void(std::string)> on_failure_;
};

}  // namespace

void TaskRuntime::spawn_blocking(std::function<void()> job, std::function<void(std::string)> on_failure) {
  // std::function needs a copyable callable and BlockingJob is move-only, hence the shared
  // pointer.
  auto shared = std::make_shared<BlockingJob>(std::move(job), std::move(on_failure));
  // A failed spawn drops its copy unrun, and the last copy reports it.
  (void)blocking_.spawn([shared]() mutable { (*shared)(); });
}

void TaskRuntime::shutdown() {
  blocking_.shutdown();
  boost::asio::thread_pool* started = nullptr;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    started = pool_.get();
  }
  // Joined without holding mutex_, which a task still running may need in pool().
  if (started) {
    started->stop();
    started->join();
  }
}

}  // namespace tillora::platform
