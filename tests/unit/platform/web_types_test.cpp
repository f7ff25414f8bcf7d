#include "platform/web_types.hpp"

#include <gtest/gtest.h>

namespace tillora::platform {
namespace {

using namespace std::string_view_literals;

TEST(FindHeader, MatchesNamesWithoutRegardToCaseAndNeverStopsAtANul) {
  const HeaderList headers = {{std::string("Tillora-Invoke-Key\0x", 20), "after a NUL"},
                              {"Tillora-Invoke-Key", "first"},
                              {"tillora-invoke-key", "second"}};
  EXPECT_EQ(find_header(headers, "TILLORA-INVOKE-KEY"), "first");
  EXPECT_EQ(find_header(headers, "Tillora-Invoke-Key\0x"sv), "after a NUL");
  EXPECT_EQ(find_header(headers, "Tillora-Invoke-Key\0y"sv), std::nullopt);
  EXPECT_EQ(find_header(headers, "Tillora-Invoke-Ke"), std::nullopt);
}

TEST(BodyFrom, HandsOverTheBytesUpToItsLimit) {
  const auto reader = body_from({1, 2, 3});
  EXPECT_EQ(reader(3), (std::vector<std::uint8_t>{1, 2, 3}));
  const auto over = reader(2);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the request body is larger than 2 bytes");
}

}  // namespace
}  // namespace tillora::platform
