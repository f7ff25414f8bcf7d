#include "platform/event_loop.hpp"

namespace tillora::platform {

Result<void> EventLoop::post(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (closed_) return fail(kEventLoopClosed);
  if (!poster_) {
    pending_.push_back(std::move(fn));
    return {};
  }
  // The poster only queues, so calling it under the lock keeps posting order
  // without risking a wait on the main thread.
  if (!poster_(std::move(fn))) return fail(kEventLoopClosed);
  return {};
}

void EventLoop::attach(Poster poster) {
  std::lock_guard lock(mutex_);
  poster_ = std::move(poster);
  while (!pending_.empty()) {
    poster_(std::move(pending_.front()));
    pending_.pop_front();
  }
}

void EventLoop::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    poster_ = nullptr;
    dropped.swap(pending_);
  }
  // Destroyed outside the lock: a dropped closure may own a promise whose
  // destruction wakes a waiting thread.
}

bool EventLoop::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tillora::platform
