#include "bridge/permissions/label_glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tillora::bridge::permissions {
namespace {

struct GlobCase {
  const char* pattern;
  std::string label;
  bool matches;
};

class LabelGlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(LabelGlobMatch, MatchesWholeLabel) {
  const GlobCase& c = GetParam();
  auto glob = LabelGlob::compile(c.pattern);
  ASSERT_TRUE(glob) << glob.error();
  EXPECT_EQ(glob->matches(c.label), c.matches) << "pattern '" << c.pattern << "' label '" << c.label << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelGlobMatch,
    testing::Values(
        // The one pattern of the program: exactly "main".
        GlobCase{"main", "main", true}, GlobCase{"main", "Main", false}, GlobCase{"main", "main ", false},
        GlobCase{"main", " main", false}, GlobCase{"main", "mai", false}, GlobCase{"main", "mainx", false},
        GlobCase{"main", "", false}, GlobCase{"", "", true}, GlobCase{"", "x", false},
        // Stars: any run, including none, anchored at both ends.
        GlobCase{"*", "", true}, GlobCase{"*", "anything at all", true}, GlobCase{"main*", "main", true},
        GlobCase{"main*", "main-2", true}, GlobCase{"main*", "xmain", false}, GlobCase{"*main", "the main", true},
        GlobCase{"*main", "main2", false}, GlobCase{"a*b*c", "abc", true}, GlobCase{"a*b*c", "aXbYc", true},
        GlobCase{"a*b*c", "acb", false}, GlobCase{"a*bc", "abcbc", true}, GlobCase{"a*bc", "abcb", false},
        GlobCase{"*ab*ab*", "abab", true}, GlobCase{"*ab*ab*", "aba", false}, GlobCase{"a**b", "ab", true},
        GlobCase{"*/*", "a/b", true},
        // Question marks: exactly one character, a code point, not a byte.
        GlobCase{"ma?n", "main", true}, GlobCase{"ma?n", "man", false}, GlobCase{"ma?n", "maiin", false},
        GlobCase{"?", "\xc3\xa9", true}, GlobCase{"??", "\xc3\xa9", false}, GlobCase{"*?", "", false},
        // Classes, ranges and negation.
        GlobCase{"win[0-9]", "win7", true}, GlobCase{"win[0-9]", "winx", false}, GlobCase{"win[0-9]", "win", false},
        GlobCase{"[abc]x", "bx", true}, GlobCase{"[abc]x", "dx", false}, GlobCase{"[!abc]x", "dx", true},
        GlobCase{"[!abc]x", "ax", false}, GlobCase{"[^a-c]", "b", false}, GlobCase{"[^a-c]", "z", true},
        GlobCase{"[]]", "]", true}, GlobCase{"[!]]", "]", false}, GlobCase{"[!]]", "a", true},
        GlobCase{"[a-]", "-", true}, GlobCase{"[-a]", "-", true}, GlobCase{"[a-z]", "M", false},
        GlobCase{"[*?]", "*", true}, GlobCase{"[*?]", "x", false}, GlobCase{"[\xc3\xa9]", "\xc3\xa9", true},
        GlobCase{"[\xc3\xa9]", "e", false},
        // Invalid UTF-8 bytes only match the same bytes.
        GlobCase{"a\xff", "a\xff", true}, GlobCase{"a\xff", "a\xfe", false}, GlobCase{"a?", "a\xff", true},
        GlobCase{"a\xc3", "a\xc3\xa9", false}, GlobCase{"x*", std::string("x\0y", 3), true}));

TEST(LabelGlob, RefusesMalformedClasses) {
  for (const char* pattern : {"[abc", "main[", "[!", "[]", "[z-a]", "x[^]"}) {
    auto glob = LabelGlob::compile(pattern);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_NE(glob.error().find(pattern), std::string::npos) << glob.error();
  }
}

TEST(LabelGlob, ManyStarsAgainstLongLabelsFinish) {
  // Patterns that make a backtracking matcher take exponential time.
  auto many_stars = LabelGlob::compile("*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(many_stars);
  const std::string as(20000, 'a');
  EXPECT_FALSE(many_stars->matches(as));
  EXPECT_TRUE(many_stars->matches(as + "b"));

  auto star_pairs = LabelGlob::compile("*aa*aa*aa*aa*aa*aa*aa*ab");
  ASSERT_TRUE(star_pairs);
  EXPECT_FALSE(star_pairs->matches(as));
  EXPECT_TRUE(star_pairs->matches(as + "b"));
}

}  // namespace
}  // namespace tillora::bridge::permissions
