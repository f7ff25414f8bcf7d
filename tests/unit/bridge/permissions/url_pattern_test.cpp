/*
 * Tests how URL patterns are read, matched and rejected. UrlPattern::parse turns text into eight
 * canonical components, and for_grant does the same but then widens the parts that an origin
 * leaves bare, so that a grant for an origin covers all its pages. Both return either a pattern or
 * an error, and matches() compares a URL with the components one by one, which is why the tests
 * look at the components as well as at the outcome.
 */
#include "bridge/permissions/url_pattern.hpp"

#include <gtest/gtest.h>

namespace tillora::bridge::permissions {
namespace {

struct PatternCase {
  const char* pattern;
  const char* url;
  bool matches;
};

class GrantPatternMatch : public testing::TestWithParam<PatternCase> {};

// Goes through for_grant, the reading under which a bare origin or a trailing "/" stands for every
// path.
TEST_P(GrantPatternMatch, CoversEveryPageOfTheOriginOnly) {
  const PatternCase& c = GetParam();
  auto pattern = UrlPattern::for_grant(c.pattern);
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->matches(std::string_view(c.url)), c.matches) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrantPatternMatch,
    testing::Values(
        PatternCase{"https://app.tillora.example", "https://app.tillora.example", true},
        PatternCase{"https://app.tillora.example", "https://app.tillora.example/", true},
        PatternCase{"https://app.tillora.example", "https://app.tillora.example:443/x", true},
        PatternCase{"https://app.tillora.example", "https://app.tillora.example/a/b?c=d#e", true},
        PatternCase{"https://app.tillora.example", "https://APP.Tillora.Example/pos", true},
        PatternCase{"https://app.tillora.example", "https://user:pw@app.tillora.example/", true},
        PatternCase{"https://app.tillora.example", "https://app.tillora.example:8443/", false},
        PatternCase{"https://app.tillora.example", "http://app.tillora.example/", false},
        PatternCase{"https://app.tillora.example", "wss://app.tillora.example/", false},
        PatternCase{"https://app.tillora.example", "https://app.tillora.example.evil.test/", false},
        PatternCase{"https://app.tillora.example", "https://app.tillora.example@evil.test/", false},
        PatternCase{"https://app.tillora.example", "https://evil.test/#app.tillora.example", false},
        PatternCase{"https://app.tillora.example", "https://evil.test/?u=https://app.tillora.example", false},
        PatternCase{"https://app.tillora.example", "https://sub.app.tillora.example/", false},
        PatternCase{"https://app.tillora.example", "not a url", false},
        PatternCase{"https://APP.tillora.example:443", "https://app.tillora.example/x", true},
        PatternCase{"https://app.tillora.example/", "https://app.tillora.example/deep/page", true},
        PatternCase{"http://127.0.0.1:47810", "http://127.0.0.1:47810/index.html?x#y", true},
        PatternCase{"http://127.0.0.1:47810", "http://127.0.0.1/", false},
        PatternCase{"http://127.0.0.1:47810", "http://localhost:47810/", false},
        PatternCase{"http://[::1]:47810", "http://[0::1]:47810/", true},
        PatternCase{"http://[::1]:47810", "http://[::2]:47810/", false},
        PatternCase{"https://*.tillora.example", "https://eu.tillora.example/", true},
        PatternCase{"https://*.tillora.example", "https://tillora.example/", false},
        PatternCase{"https://app.tillora.example/pos/*", "https://app.tillora.example/pos/till", true},
        PatternCase{"https://app.tillora.example/pos/*", "https://app.tillora.example/admin", false},
        PatternCase{"https://app.tillora.example/?mode=till", "https://app.tillora.example/x?mode=till", true},
        PatternCase{"https://app.tillora.example/?mode=till", "https://app.tillora.example/x?mode=admin", false}));

// Components are listed as scheme, user name, password, host, port, path, query and fragment. Each
// case holds what parse gives and then what for_grant makes of it.
TEST(UrlPattern, ReadsAnOriginIntoCanonicalComponents) {
  struct Case {
    const char* text;
    UrlPatternComponents parsed;
    UrlPatternComponents granted;
  };
  const Case cases[] = {
      {"https://app.tillora.example",
       {"https", "*", "*", "app.tillora.example", "", "*", "*", "*"},
       {"https", "*", "*", "app.tillora.example", "", "*", "*", "*"}},
      {"HTTPS://App.Tillora.Example:443/",
       {"https", "*", "*", "app.tillora.example", "", "/", "*", "*"},
       {"https", "*", "*", "app.tillora.example", "", "*", "*", "*"}},
      {"http://127.0.0.1:47810?#",
       {"http", "*", "*", "127.0.0.1", "47810", "/", "", ""},
       {"http", "*", "*", "127.0.0.1", "47810", "*", "*", "*"}},
      {"https://u:p@h.example:8443/a?b#c",
       {"https", "u", "p", "h.example", "8443", "/a", "b", "c"},
       {"https", "u", "p", "h.example", "8443", "/a", "b", "c"}},
      {"https://h.example#top",
       {"https", "*", "*", "h.example", "", "/", "", "top"},
       {"https", "*", "*", "h.example", "", "*", "*", "top"}},
      {"http://[0:0::1]",
       {"http", "*", "*", "[::1]", "", "*", "*", "*"},
       {"http", "*", "*", "[::1]", "", "*", "*", "*"}},
  };
  for (const Case& c : cases) {
    auto parsed = UrlPattern::parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->components(), c.parsed) << c.text;
    auto granted = UrlPattern::for_grant(c.text);
    ASSERT_TRUE(granted) << granted.error();
    EXPECT_EQ(granted->components(), c.granted) << c.text;
  }
}

// Counterpart to the grant reading: parse keeps "/" as that single path. Query and fragment were
// not written, so they remain wildcards.
TEST(UrlPattern, WithoutTheGrantReadingAnExplicitPathBinds) {
  auto pattern = UrlPattern::parse("https://app.tillora.example/");
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->matches(std::string_view("https://app.tillora.example/?any#thing")));
  EXPECT_FALSE(pattern->matches(std::string_view("https://app.tillora.example/other")));
}

TEST(UrlPattern, EscapedSyntaxIsLiteral) {
  auto star = UrlPattern::parse("https://h.example/a\\*");
  ASSERT_TRUE(star) << star.error();
  // The component keeps its backslash because it is still pattern text; dropping it would turn the
  // star back into a wildcard.
  EXPECT_EQ(star->components().pathname, "/a\\*");
  EXPECT_TRUE(star->matches(std::string_view("https://h.example/a*")));
  // An unescaped star would match this URL, so this line is what shows that the escape took
  // effect.
  EXPECT_FALSE(star->matches(std::string_view("https://h.example/ab")));
  // Without the backslash ":b" would read as a named group, which is refused.
  auto colon = UrlPattern::parse("https://h.example/a\\:b");
  ASSERT_TRUE(colon) << colon.error();
  EXPECT_TRUE(colon->matches(std::string_view("https://h.example/a:b")));
}

// Refused are texts without a valid scheme, ports that are not numbers from 0 to 65535, hosts with
// a blank or a malformed bracket, and a final backslash with nothing to escape. Named groups,
// regular expressions and the modifiers ?, + and {} are refused too: a grant read differently from
// how it was written could cover the wrong pages.
TEST(UrlPattern, RefusesTextItCannotReadFaithfully) {
  for (const char* text : {"",
                           "app.tillora.example",
                           "//app.tillora.example",
                           "/pos",
                           ":foo",
                           "1http://h",
                           "https://h.example:port",
                           "https://h.example:70000",
                           "https://h.example:-1",
                           "https://h.example/:id",
                           "https://h.example/(\\d+)",
                           "https://h.example/{a}?",
                           "https://h.example/*?",
                           "https://h.example/a+",
                           "https://h.example/#a?",
                           "https://h ex.example",
                           "https://[::1",
                           "https://[::1]x",
                           "https://[nothex]",
                           "https://h.example/a\\"}) {
    auto pattern = UrlPattern::for_grant(text);
    EXPECT_FALSE(pattern) << "'" << text << "' was accepted";
    // EXPECT_FALSE does not stop the loop, so the error is read only when there is one.
    if (!pattern) {
      EXPECT_NE(pattern.error().find("invalid URL pattern"), std::string::npos) << pattern.error();
    }
  }
}

}  // namespace
}  // namespace tillora::bridge::permissions
