#include "platform/gtk/window_extent.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace tillora::platform::gtk {
namespace {

struct Case {
  std::uint32_t content;
  int chrome;
  int expected;
};

TEST(WindowExtent, AddsTheChromeAndHoldsAtTheToolkitsLargestWindow) {
  const Case cases[] = {
      {820, 25, 845},
      {820, 0, 820},
      // A window is never less than one pixel of content.
      {0, 25, 26},
      {0, 0, 1},
      {kLargestWindowExtent - 25, 25, kLargestWindowExtent},
      {kLargestWindowExtent - 24, 25, kLargestWindowExtent},
      // Lengths from a saved record, where a sum in int would wrap.
      {INT_MAX - 25, 25, kLargestWindowExtent},
      {INT_MAX, 25, kLargestWindowExtent},
      {UINT32_MAX, 25, kLargestWindowExtent},
      {2147483648u, 0, kLargestWindowExtent},
  };
  for (const auto& c : cases)
    EXPECT_EQ(window_extent(c.content, c.chrome), c.expected) << c.content << " + " << c.chrome;
}

}  // namespace
}  // namespace tillora::platform::gtk
