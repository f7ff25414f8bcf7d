#pragma once
// The window's length on the toolkit's side from its content's: the content
// (at least one pixel) plus the chrome beside it (a menu bar above, say),
// held at the largest length the toolkit gives a native window. The content's
// length may come from a saved record of any 32-bit value; a plain int sum
// wraps to a negative size, which the toolkit refuses with a critical, and a
// length past the limit it cuts with a warning. Kept free of toolkit headers
// so it can be tested anywhere.
#include <algorithm>
#include <cstdint>

namespace tillora::platform::gtk {

inline constexpr int kLargestWindowExtent = 32767;

constexpr int window_extent(std::uint32_t content, int chrome) {
  const std::int64_t sum = std::max<std::int64_t>(content, 1) + chrome;
  return static_cast<int>(std::min<std::int64_t>(sum, kLargestWindowExtent));
}

}  // namespace tillora::platform::gtk
