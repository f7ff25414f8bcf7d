#pragma once
// How long to wait before loading the page again after the web content
// process ended: 0.5 s, doubling with each ending up to 30 s, and back to
// 0.5 s once a page has stayed up for a minute.
#include <algorithm>
#include <chrono>
#include <optional>

namespace tillora::platform {

class RestartBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds first{500};
  static constexpr std::chrono::milliseconds longest{30'000};
  static constexpr std::chrono::seconds stable{60};

  // The delay before the reload that follows an ending at `now`.
  std::chrono::milliseconds next(Clock::time_point now) {
    if (reloaded_at_ && now - *reloaded_at_ >= stable) delay_ = first;
    const auto wait = delay_;
    delay_ = std::min(delay_ * 2, longest);
    reloaded_at_ = now + wait;
    return wait;
  }

 private:
  std::chrono::milliseconds delay_ = first;
  std::optional<Clock::time_point> reloaded_at_;
};

}  // namespace tillora::platform
