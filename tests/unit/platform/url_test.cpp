#include "platform/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tillora::platform {
namespace {

struct UrlCase {
  const char* text;
  const char* scheme;
  const char* host;
  std::optional<int> port;
  const char* port_text;
  const char* path;
};

class UrlNormalisation : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlNormalisation, NormalisesSchemeHostAndPort) {
  const UrlCase& c = GetParam();
  auto url = parse_url(c.text);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, c.scheme);
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->port, c.port);
  EXPECT_EQ(url->port_text(), c.port_text);
  EXPECT_EQ(url->path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlNormalisation,
    testing::Values(UrlCase{"https://app.tillora.example", "https", "app.tillora.example", 443, "", "/"},
                    UrlCase{"HTTPS://App.Tillora.EXAMPLE:443/Pos", "https", "app.tillora.example", 443, "", "/Pos"},
                    UrlCase{"https://app.tillora.example:8443/", "https", "app.tillora.example", 8443, "8443", "/"},
                    UrlCase{"http://127.0.0.1:47810/x", "http", "127.0.0.1", 47810, "47810", "/x"},
                    UrlCase{"http://localhost:80/", "http", "localhost", 80, "", "/"},
                    UrlCase{"ws://h/", "ws", "h", 80, "", "/"}, UrlCase{"wss://h/", "wss", "h", 443, "", "/"},
                    UrlCase{"ws://h:443/", "ws", "h", 443, "443", "/"},
                    UrlCase{"http://[::1]:47810/", "http", "[::1]", 47810, "47810", "/"},
                    UrlCase{"http://[0:0:0:0:0:0:0:1]/", "http", "[::1]", 80, "", "/"},
                    UrlCase{"https://[FE80::A]/", "https", "[fe80::a]", 443, "", "/"},
                    UrlCase{"tillora://localhost/index.html", "tillora", "localhost", std::nullopt, "", "/index.html"},
                    UrlCase{"ipc://localhost", "ipc", "localhost", std::nullopt, "", ""},
                    UrlCase{"https://%61pp.Tillora.example/", "https", "app.tillora.example", 443, "", "/"},
                    UrlCase{"https://caf\xc3\xa9.example/", "https", "xn--caf-dma.example", 443, "", "/"},
                    UrlCase{"about:blank", "about", "", std::nullopt, "", "blank"}));

// Where a browser's reading decides another host or port than a plain URI
// reader would, the browser's is the one taken.
INSTANTIATE_TEST_SUITE_P(
    AsBrowsersRead, UrlNormalisation,
    testing::Values(UrlCase{"http://evil.example\\@127.0.0.1:28810/", "http", "evil.example", 80, "",
                            "/@127.0.0.1:28810/"},
                    UrlCase{"http://h\\x/", "http", "h", 80, "", "/x/"},
                    UrlCase{"http:127.0.0.1:28810/x", "http", "127.0.0.1", 28810, "28810", "/x"},
                    UrlCase{"http:\\\\/127.0.0.1/", "http", "127.0.0.1", 80, "", "/"},
                    UrlCase{"http://127.1:28810/", "http", "127.0.0.1", 28810, "28810", "/"},
                    UrlCase{"http://0x7f.0.0.1/", "http", "127.0.0.1", 80, "", "/"},
                    UrlCase{"http://2130706433/", "http", "127.0.0.1", 80, "", "/"},
                    UrlCase{"http://0177.0.0.1/", "http", "127.0.0.1", 80, "", "/"},
                    UrlCase{"http://127.0.0.1./", "http", "127.0.0.1", 80, "", "/"},
                    UrlCase{"http://127.0.0.%31/", "http", "127.0.0.1", 80, "", "/"},
                    UrlCase{"http://12\t7.0.0.1:28\n810/", "http", "127.0.0.1", 28810, "28810", "/"},
                    UrlCase{" \x01http://h/ \n", "http", "h", 80, "", "/"},
                    UrlCase{"https://app.tillora.example./", "https", "app.tillora.example.", 443, "", "/"},
                    UrlCase{"https://app.tillora.example%2eevil.test/", "https", "app.tillora.example.evil.test", 443,
                            "", "/"},
                    UrlCase{"http://h:028810/", "http", "h", 28810, "28810", "/"},
                    UrlCase{"http://h:/", "http", "h", 80, "", "/"},
                    UrlCase{"http://h:0/", "http", "h", 0, "0", "/"},
                    UrlCase{"http://[::ffff:127.0.0.1]/", "http", "[::ffff:7f00:1]", 80, "", "/"},
                    UrlCase{"http://[1:0:0:2:0:0:0:3]/", "http", "[1:0:0:2::3]", 80, "", "/"},
                    UrlCase{"http://[1:0:2:3:4:5:6:7]/", "http", "[1:0:2:3:4:5:6:7]", 80, "", "/"},
                    UrlCase{"http://[0:0:1:0:0:0:0:0]/", "http", "[0:0:1::]", 80, "", "/"},
                    // International names under the non-transitional mapping.
                    UrlCase{"https://fa\xc3\x9f.example/", "https", "xn--fa-hia.example", 443, "", "/"},
                    UrlCase{"https://B\xc3\xbc" "CHER.example/", "https", "xn--bcher-kva.example", 443, "", "/"},
                    // A full-width final dot is a final dot: another host than the one without it.
                    UrlCase{"https://app.tillora.example\xef\xbc\x8e/", "https", "app.tillora.example.", 443, "",
                            "/"},
                    // A joiner where its script allows it is kept.
                    UrlCase{"https://\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7.example/", "https",
                            "xn--11b2ezcw70k.example", 443, "", "/"}));

TEST(Url, NormalisedIpv6HostsKeepEverythingAfterANul) {
  EXPECT_EQ(normalise_host("[0:0:0:0:0:0:0:1]"), "[::1]");
  EXPECT_NE(normalise_host(std::string_view("[::1\0junk]", 10)), "[::1]");
}

TEST(Url, TakesTheLastAtSignOfTheAuthority) {
  auto url = parse_url("http://a@b:c@127.0.0.1:28810/");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->host, "127.0.0.1");
  EXPECT_EQ(url->userinfo, "a@b:c");
  EXPECT_EQ(url->username, "a@b");
  EXPECT_EQ(url->password, "c");
}

TEST(Url, RefusesANulByteAnywhere) {
  for (const std::string& text : {std::string("https://app.tillora.example\0.evil.test/", 40),
                                 std::string("https://app.tillora.example/\0", 29), std::string("\0", 1)}) {
    auto url = parse_url(text);
    EXPECT_FALSE(url) << "a URL with a NUL byte read as " << url->host;
  }
}

TEST(Url, KeepsUserinfoQueryAndFragmentApart) {
  auto url = parse_url("https://user:secret@evil.test/p%2Fq?a=1&b=%20#frag?x");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->userinfo, "user:secret");
  EXPECT_EQ(url->username, "user");
  EXPECT_EQ(url->password, "secret");
  EXPECT_EQ(url->host, "evil.test");
  EXPECT_EQ(url->path, "/p%2Fq");
  EXPECT_EQ(url->query, "a=1&b=%20");
  EXPECT_EQ(url->fragment, "frag?x");
}

TEST(Url, TellsAbsentFromEmptyParts) {
  auto plain = parse_url("https://app.tillora.example/");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->userinfo);
  EXPECT_FALSE(plain->query);
  EXPECT_FALSE(plain->fragment);

  auto empty = parse_url("https://@app.tillora.example/?#");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->userinfo, "");
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
  for (const char* text : {"", "app.tillora.example", "/index.html", "https://host:99999/", "https://host:x/",
                           "https://ho st/", "https://a|b/", "https://[::1/", "://nohost", "http://h:65536/",
                           "http://h:1:2/", "http://h:+1/", "http://h:0x10/", "http://[::1]x/",
                           "http://[fe80::1%25eth0]/", "http://[1:2]/", "http:///", "http://@/", "http://ex%2fample/",
                           "http://127.0.0.1%00.evil.test/", "http://ex%zzample/", "http://127.0.0.256/",
                           "http://1.2.3.4.5/", "http://08.0.0.1/", "http://0x100000000/", "http://%C0%AE/",
                           "ipc://[nonsense]/",
                           // Names a browser refuses or reads as another host, never as the one they resemble.
                           "https://ap\xe2\x80\x8dp.tillora.example/", "https://ap\xe2\x80\x8cp.tillora.example/",
                           "https://app\xe2\x80\xa4tillora.example/", "https://app\xe2\x92\x88tillora.example/",
                           "https://app\xef\xb9\x92tillora.example/", "https://a_b.\xc3\xbc.example/"}) {
    auto url = parse_url(text);
    EXPECT_FALSE(url) << "'" << text << "' read as " << (url ? url->scheme + "://" + url->host : "");
    if (!url) {
      EXPECT_NE(url.error().find(text), std::string::npos) << url.error();
    }
  }
}

// Readings are kept for texts seen lately; a text read again, after others
// in any number, reads as it did the first time, and a kept text never
// answers for another that only starts like it.
TEST(Url, ReadsATextAgainAsItDidTheFirstTime) {
  using namespace std::string_view_literals;
  const std::string_view texts[] = {"https://app.tillora.example/pos?x=1#f"sv, "HTTPS://App.Tillora.Example/"sv,
                                    "http://127.0.0.1:28810/"sv, "http://127.0.0.1:28810/\0x"sv, "not a url"sv,
                                    "http://h:0x10/"sv, "http://user:pw@h:8080/p"sv};
  auto describe = [](const Result<Url>& url) {
    if (!url) return "error: " + url.error();
    return url->scheme + "|" + url->userinfo.value_or("-") + "|" + url->host + "|" + url->port_text() + "|" +
           url->path + "|" + url->query.value_or("-") + "|" + url->fragment.value_or("-");
  };
  std::vector<std::string> first;
  for (auto text : texts) first.push_back(describe(parse_url(text)));
  EXPECT_NE(first[2], first[3]);
  EXPECT_NE(first[0], first[1]);
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      const std::size_t at = round == 1 ? std::size(texts) - 1 - i : i;
      EXPECT_EQ(describe(parse_url(texts[at])), first[at]) << "text " << at << ", round " << round;
    }
}

}  // namespace
}  // namespace tillora::platform
