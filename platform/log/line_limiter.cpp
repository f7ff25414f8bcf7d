#include "platform/log/line_limiter.hpp"

#include <utility>

namespace tillora::platform::log {

LineLimiter::LineLimiter(Rate per_source, Rate overall, std::size_t most_sources)
    : per_source_(per_source), overall_(overall, Clock::time_point{}), most_sources_(most_sources) {}

LineLimiter::Source& LineLimiter::source_for(std::string_view name, Clock::time_point now) {
  if (auto found = sources_.find(name); found != sources_.end()) return found->second;
  if (sources_.size() >= most_sources_) {
    // A source that has been quiet long enough to refill owes nothing and is
    // forgotten; otherwise the newcomer shares the common bucket.
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
      if (it->first != kOtherSources && it->second.dropped == 0 && it->second.bucket.full(now)) {
        sources_.erase(it);
        break;
      }
    }
    if (sources_.size() >= most_sources_) name = kOtherSources;
  }
  return sources_.try_emplace(std::string(name), Source{TokenBucket(per_source_, now)}).first->second;
}

LineLimiter::Admission LineLimiter::admit(std::string_view name, Clock::time_point now,
                                          std::uint64_t dropped_elsewhere) {
  auto& source = source_for(name, now);
  source.dropped += dropped_elsewhere;
  // Both buckets must have a token before either is taken from, so a line
  // refused by one costs the other nothing.
  if (!source.bucket.ready(now) || !overall_.ready(now)) {
    ++source.dropped;
    return {};
  }
  source.bucket.take(now);
  overall_.take(now);
  return {true, std::exchange(source.dropped, 0)};
}

std::vector<LineLimiter::Dropped> LineLimiter::overdue(Clock::time_point now) {
  std::vector<Dropped> due;
  for (auto& [name, source] : sources_)
    if (source.dropped > 0 && source.bucket.ready(now)) due.push_back({name, std::exchange(source.dropped, 0)});
  return due;
}

bool LineLimiter::dropping() const {
  for (const auto& [name, source] : sources_)
    if (source.dropped > 0) return true;
  return false;
}

}  // namespace tillora::platform::log
