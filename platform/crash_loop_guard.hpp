#pragma once
// When the hosted page keeps failing (its web content process ends, or its
// top load fails) again and again, each time after it was shown, something on
// it is very likely a frame of another origin doing so at every load. Past a few failures within a
// minute the page is loaded with frames of other origins blocked, until it
// has gone a quiet period without failing. Header-only, as RestartBackoff is:
// only the backend module uses it, and the program exports to it no more of
// the core than the core itself uses.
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

  // A page of the hosted origin has been shown: a frame of it may have run.
  void page_shown() { shown_since_failure_ = true; }

  // A web-process end or a failed load of the hosted page at `now`. A
  // failure while frames are blocked starts the quiet period over.
  Verdict failed(Clock::time_point now) {
    // Failures one after another with no hosted page shown between them are
    // one outage of the hosted application (a till started before its
    // network, a server restarting): no frame ran to cause them, and
    // counting them would keep a payment frame blocked for minutes after the
    // network is back.
    if (!shown_since_failure_) return Verdict::carry_on;
    shown_since_failure_ = false;
    if (quiet_from_) {
      quiet_from_ = now;
      return Verdict::carry_on;
    }
    while (!recent_.empty() && now - recent_.front() >= window) recent_.pop_front();
    recent_.push_back(now);
    if (recent_.size() < repeats) return Verdict::carry_on;
    recent_.clear();
    quiet_from_ = now;
    return Verdict::block_frames;
  }

  // True when the quiet period has passed by `now` and the block has just
  // been lifted.
  bool lift_due(Clock::time_point now) {
    if (!quiet_from_ || now - *quiet_from_ < quiet) return false;
    quiet_from_.reset();
    return true;
  }

  bool blocking() const { return quiet_from_.has_value(); }
  // When the block lifts if nothing fails before then.
  std::optional<Clock::time_point> lifts_at() const {
    if (!quiet_from_) return std::nullopt;
    return *quiet_from_ + quiet;
  }

 private:
  std::deque<Clock::time_point> recent_;
  std::optional<Clock::time_point> quiet_from_;
  bool shown_since_failure_ = true;
};

}  // namespace tillora::platform
