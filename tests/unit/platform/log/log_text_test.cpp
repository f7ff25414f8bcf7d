#include "platform/log/log_text.hpp"

#include <gtest/gtest.h>

namespace tillora::platform::log {
namespace {

// A key as the process makes them: 20 characters of the Z85 alphabet.
const std::string kKey = "a1B2+c3=D4/e5?F6&g7<";

struct TextCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(LogText, RedactsTheSecretAsItIsAndPercentEncoded) {
  const std::vector<TextCase> cases = {
      {"alone", kKey, std::string(kRedacted)},
      {"twice", "k=" + kKey + "&again=" + kKey,
       "k=" + std::string(kRedacted) + "&again=" + std::string(kRedacted)},
      {"encoded", "key=a1B2%2Bc3%3DD4%2Fe5%3FF6%26g7%3C;", "key=" + std::string(kRedacted) + ";"},
      {"a part is no key", kKey.substr(0, 19), kKey.substr(0, 19)},
      {"nothing to hide", "plain words", "plain words"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.text, {kKey}), c.expected) << c.name;
  EXPECT_GE(kRedacted.size(), kKey.size()) << "a redacted text may not shrink";
}

TEST(LogText, RedactionWorksWhateverTheKeySitsNextTo) {
  // The replacement holds no part of a key, so a key right after a key is found too.
  EXPECT_EQ(redact(kKey + kKey + kKey, {kKey}), std::string(kRedacted) + std::string(kRedacted) + std::string(kRedacted));
  EXPECT_EQ(redact("x", {}), "x");
}

TEST(LogText, MakesOneLineOfAnyText) {
  const std::vector<TextCase> cases = {
      {"line breaks", "first\nsecond\r\nthird", "first\\nsecond\\r\\nthird"},
      {"tab and escape", "a\tb\x1b[31mred", "a\\tb\\x1b[31mred"},
      {"nul and del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"backslash doubled, so no escape can be forged", "C:\\n", "C:\\\\n"},
      {"C1 next line", "a\xc2\x85" "b", "a\\x85b"},
      {"Unicode line separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
      {"bytes that are no UTF-8", "a\xff\xc3", "a\\xff\\xc3"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"letters of other scripts stay", "Grüße – 日本", "Grüße – 日本"},
  };
  for (const auto& c : cases) EXPECT_EQ(one_line(c.text), c.expected) << c.name;
}

TEST(LogText, CutsLongTextsWithoutSplittingACharacterOrAnEscape) {
  struct Cut {
    const char* name;
    std::string text;
    std::size_t longest;
    std::string expected;
  };
  const std::vector<Cut> cases = {
      {"fits exactly", "abcdefghij", 10, "abcdefghij"},
      {"one over", "abcdefghijk", 10, "abcdefg…"},
      {"a character across the cut", "abcdefgüü", 10, "abcdefg…"},
      {"an escape across the cut", "abcdef\nxyz", 10, "abcdef…"},
      {"three-byte characters", "日本語日本語", 10, "日本…"},
  };
  for (const auto& c : cases) {
    const auto cut = one_line(c.text, c.longest);
    EXPECT_EQ(cut, c.expected) << c.name;
    EXPECT_LE(cut.size(), c.longest) << c.name;
  }
  const auto flood = one_line(std::string(100'000, 'x'));
  EXPECT_EQ(flood.size(), kLongestText);
  EXPECT_TRUE(flood.ends_with("…"));
}

TEST(LogText, AddressesKeepOriginAndPathOnly) {
  const std::vector<TextCase> cases = {
      {"query", "http://127.0.0.1:28810/sale.html?card=4111&key=x", "http://127.0.0.1:28810/sale.html"},
      {"fragment", "https://till.example/app/#token=abc", "https://till.example/app/"},
      {"query before a fragment", "https://till.example/a?b#c", "https://till.example/a"},
      {"question mark in the fragment", "https://till.example/a#b?c", "https://till.example/a"},
      {"user and password", "https://user:secret@till.example/a", "https://till.example/a"},
      {"at sign in the path stays", "https://till.example/users/@me", "https://till.example/users/@me"},
      {"no path", "https://till.example?x=1", "https://till.example"},
      {"data address names no page text", "data:text/html,<p>secret</p>", "data:"},
      {"blank page", "about:blank", "about:"},
      {"no scheme", "just words", "an unnamed address"},
      {"empty", "", "an unnamed address"},
  };
  for (const auto& c : cases) EXPECT_EQ(address_for_log(c.text), c.expected) << c.name;
  EXPECT_EQ(origin_for_log("https://user@till.example:8443/a/b?c"), "https://till.example:8443");
}

TEST(LogText, AddressesInATextLoseTheirQueries) {
  const std::vector<TextCase> cases = {
      {"one", "Failed to load http://h/a.js?token=1 (404)", "Failed to load http://h/a.js (404)"},
      {"two, quoted", "from 'https://a/x?1' to \"https://u:p@b/y#2\"", "from 'https://a/x' to \"https://b/y\""},
      {"at the end", "see https://a/x?k=v", "see https://a/x"},
      {"a bare mark", "odd ://x?y text", "odd ://x text"},
      {"none", "no address? here#", "no address? here#"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_queries(c.text), c.expected) << c.name;
  EXPECT_EQ(origin_for_log("about:blank"), "about:");
}

}  // namespace
}  // namespace tillora::platform::log
