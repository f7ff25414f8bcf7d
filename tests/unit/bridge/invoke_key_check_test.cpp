/*
 * Checks that an invoke key matches only when it has the same length and the same bytes as the
 * expected one.
 */
#include "bridge/invoke_key_check.hpp"

#include <gtest/gtest.h>

namespace tillora::bridge {
namespace {

struct KeyCase {
  std::string_view sent;
  bool matches;
};

// GoogleTest finds this by argument lookup and uses it to show a failing case; going through
// std::string keeps bytes after a NUL in the output.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.sent)); }

class InvokeKeysMatch : public testing::TestWithParam<KeyCase> {};

TEST_P(InvokeKeysMatch, OnlyTheExactKeyMatches) {
  EXPECT_EQ(invoke_keys_match("0123456789abcdefghij", GetParam().sent), GetParam().matches);
}

// The near misses differ in the case of the last character, in the first character, or by one
// character too few or too many. The NUL case gives its length, 21, because a view made from the
// bare literal would end at the NUL and equal the real key.
INSTANTIATE_TEST_SUITE_P(Keys, InvokeKeysMatch,
                         testing::Values(KeyCase{"0123456789abcdefghij", true},
                                         KeyCase{"0123456789abcdefghiJ", false},
                                         KeyCase{"X123456789abcdefghij", false},
                                         KeyCase{"0123456789abcdefghi", false},
                                         KeyCase{"0123456789abcdefghijk", false},
                                         // Compared as bytes, not as C strings that end at NUL.
                                         KeyCase{std::string_view("0123456789abcdefghij\0", 21), false},
                                         KeyCase{"", false}));

// Emptiness has no special rule: two empty keys are equal, and an empty expected key does not
// match everything.
TEST(InvokeKeysMatch, EmptyExpectedKeyMatchesOnlyEmpty) {
  EXPECT_TRUE(invoke_keys_match("", ""));
  EXPECT_FALSE(invoke_keys_match("", "a"));
}

}  // namespace
}  // namespace tillora::bridge
