#pragma once
// Keeps a source that writes in a loop from flooding the journal or slowing
// the till: each source (a page origin, a part of the shell) has a bucket of
// its own, and all of them together one more, so that many sources at once
// flood no more than one. What is dropped is counted and told later, once the
// source may write again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/token_bucket.hpp"

namespace tillora::platform::log {

class LineLimiter {
 public:
  using Clock = TokenBucket::Clock;

  struct Admission {
    bool write = false;
    // Lines of this source dropped since its last written one; told before it.
    std::uint64_t dropped_before = 0;
  };
  struct Dropped {
    std::string source;
    std::uint64_t lines;
  };

  // Past `most_sources` buckets, new sources share one (kOtherSources).
  LineLimiter(Rate per_source, Rate overall, std::size_t most_sources);

  static constexpr std::string_view kOtherSources = "other sources";

  // `dropped_elsewhere`: lines of the source dropped before they got here
  // (in the web process), counted with this source's own.
  Admission admit(std::string_view source, Clock::time_point now, std::uint64_t dropped_elsewhere = 0);

  // The sources with dropped lines that may write again, with their counts,
  // which start again from nought.
  std::vector<Dropped> overdue(Clock::time_point now);
  bool dropping() const;

 private:
  struct Source {
    TokenBucket bucket;
    std::uint64_t dropped = 0;
  };
  Source& source_for(std::string_view name, Clock::time_point now);

  Rate per_source_;
  TokenBucket overall_;
  std::size_t most_sources_;
  std::map<std::string, Source, std::less<>> sources_;
};

}  // namespace tillora::platform::log
