#pragma once
// Matching shared by the label globs and the URL-pattern components: a pattern
// is a list of fixed-width segments separated by stars. The first segment is
// anchored at the start, the last at the end, and each middle one is taken at
// its leftmost fit. Leftmost is always safe (a later fit leaves no more room
// for what follows), so nothing is ever retried and the work stays
// proportional to text length times pattern length, whatever the pattern.
#include <cstddef>
#include <vector>

namespace tillora::bridge::permissions {

// `segments` is the pattern split at its stars: one segment means no star, a
// leading or trailing star gives an empty first or last segment.
// `fits(segment, offset)` says whether the segment matches the text at offset.
template <typename Segment, typename Fits>
bool match_star_segments(const std::vector<Segment>& segments, std::size_t length, Fits fits) {
  const Segment& first = segments.front();
  if (segments.size() == 1) return first.size() == length && fits(first, 0);
  const Segment& last = segments.back();
  if (first.size() + last.size() > length) return false;
  const std::size_t end = length - last.size();
  if (!fits(first, 0) || !fits(last, end)) return false;
  std::size_t pos = first.size();
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    const Segment& middle = segments[i];
    while (pos + middle.size() <= end && !fits(middle, pos)) ++pos;
    if (pos + middle.size() > end) return false;
    pos += middle.size();
  }
  return true;
}

}  // namespace tillora::bridge::permissions
