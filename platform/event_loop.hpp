#pragma once
// The handle through which any thread hands work to the main loop. Work posted
// before the backend's loop exists is kept and handed over when it attaches;
// posting after the loop has ended fails.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/result.hpp"

namespace tillora::platform {

inline constexpr const char* kEventLoopClosed = "the event loop has been closed";

class EventLoop {
 public:
  using Poster = std::function<bool(std::function<void()>)>;

  // Queues fn to run on the main thread, in posting order.
  Result<void> post(std::function<void()> fn);

  // Connects the backend's own poster; work queued so far moves to it in order.
  void attach(Poster poster);
  // After this every post fails with kEventLoopClosed; queued work is dropped.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  Poster poster_;
  std::deque<std::function<void()>> pending_;
  bool closed_ = false;
};

}  // namespace tillora::platform
