#pragma once
// When the hosted page keeps failing (its web content process ends, or its
// top load fails) again and again, something on it is very likely a frame of
// another origin doing so at every load. Past a few failures within a
// minute the page is loaded with frames of other origins blocked, until it
// has gone a quiet period without failing.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace tillora::platform {

class CrashLoopGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t repeats = 3;
  static constexpr std::chrono::seconds window{60};
  static constexpr std::chrono::minutes quiet{5};

  enum class Verdict {
    carry_on,      // reload as usual
    block_frames,  // this failure starts the block: reload with foreign frames blocked
  };

  // A web-process end or a failed load of the hosted page at `now`. A
  // failure while frames are blocked starts the quiet period over.
  Verdict failed(Clock::time_point now);

  // True when the quiet period has passed by `now` and the block has just
  // been lifted.
  bool lift_due(Clock::time_point now);

  bool blocking() const { return quiet_from_.has_value(); }
  // When the block lifts if nothing fails before then.
  std::optional<Clock::time_point> lifts_at() const;

 private:
  std::deque<Clock::time_point> recent_;
  std::optional<Clock::time_point> quiet_from_;
};

}  // namespace tillora::platform
