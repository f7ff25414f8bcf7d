#include "bridge/permissions/url.hpp"

#include <gtest/gtest.h>

namespace tillora::bridge::permissions {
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
                           "https://ho st/", "http://h\\x/", "https://a|b/", "https://[::1/", "://nohost"}) {
    auto url = parse_url(text);
    EXPECT_FALSE(url) << "'" << text << "' read as " << (url ? url->scheme + "://" + url->host : "");
    if (!url) {
      EXPECT_NE(url.error().find(text), std::string::npos) << url.error();
    }
  }
}

}  // namespace
}  // namespace tillora::bridge::permissions
