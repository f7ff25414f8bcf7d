/*
 * Keeps the times of recent failures and turns the third within 60 seconds into a block, which can
 * lift after 5 minutes without another.
 */
#include "platform/crash_loop_guard.hpp"

namespace tillora::platform {

CrashLoopGuard::Verdict CrashLoopGuard::failed(Clock::time_point now) {
  if (quiet_from_) {
    quiet_from_ = now;
    return Verdict::carry_on;
  }
  while (!recent_.empty() && now - recent_.front() >= window) recent_.pop_front();
  recent_.push_back(now);
  // Failures at 0, 30 and 59 s block; with the last at 60 s the first has expired, leaving two.
  if (recent_.size() < repeats) return Verdict::carry_on;
  recent_.clear();
  quiet_from_ = now;
  return Verdict::block_frames;
}

bool CrashLoopGuard::lift_due(Clock::time_point now) {
  if (!quiet_from_ || now - *quiet_from_ < quiet) return false;
  quiet_from_.reset();
  return true;
}

std::optional<CrashLoopGuard::Clock::time_point> CrashLoopGuard::lifts_at() const {
  if (!quiet_from_) return std::nullopt;
  return *quiet_from_ + quiet;
}

}  // namespace tillora::platform
