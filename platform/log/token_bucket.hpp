#pragma once
// A token bucket: up to `burst` lines at once, then `per_second` on average.
#include <algorithm>
#include <chrono>

namespace tillora::platform::log {

struct Rate {
  double burst;
  double per_second;
};

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket(Rate rate, Clock::time_point now) : rate_(rate), tokens_(rate.burst), at_(now) {}

  // Whether a token is there at `now`, without taking it.
  bool ready(Clock::time_point now) {
    refill(now);
    return tokens_ >= 1.0;
  }

  bool take(Clock::time_point now) {
    if (!ready(now)) return false;
    tokens_ -= 1.0;
    return true;
  }

  bool full(Clock::time_point now) {
    refill(now);
    return tokens_ >= rate_.burst;
  }

 private:
  void refill(Clock::time_point now) {
    // A clock that steps back refills nothing rather than draining the bucket.
    if (now <= at_) return;
    const std::chrono::duration<double> elapsed = now - at_;
    tokens_ = std::min(rate_.burst, tokens_ + elapsed.count() * rate_.per_second);
    at_ = now;
  }

  Rate rate_;
  double tokens_;
  Clock::time_point at_;
};

}  // namespace tillora::platform::log
