#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "config/origin_file.hpp"
#include "tests/support/root_temp_dir.hpp"

namespace tillora::config {
namespace {

TEST(OriginFromText, AcceptsAnOriginAsTheBuildSettingDoesAndWritesItAsTheBrowserDoes) {
  struct Case {
    const char* text;
    const char* origin;
  };
  const Case cases[] = {
      {"https://till.example.com", "https://till.example.com"},
      {"https://till.example.com\n", "https://till.example.com"},
      {" \t https://till.example.com/ \r\n\n", "https://till.example.com"},
      {"https://Till.Example.COM", "https://till.example.com"},
      {"https://till.example.com:443", "https://till.example.com"},
      {"https://till.example.com:8443", "https://till.example.com:8443"},
      {"https://till.example.com:65535", "https://till.example.com:65535"},
      {"https://till-1.example.com", "https://till-1.example.com"},
      {"https://192.0.2.10:8443", "https://192.0.2.10:8443"},
      {"https://[::1]", "https://[::1]"},
      {"https://[0:0:0:0:0:0:0:1]:8443", "https://[::1]:8443"},
      {"http://127.0.0.1:28810", "http://127.0.0.1:28810"},
      {"http://localhost", "http://localhost"},
      {"http://LocalHost:80", "http://localhost"},
      {"http://[::1]:1", "http://[::1]:1"},
  };
  for (const auto& c : cases) {
    auto origin = origin_from_text(c.text);
    ASSERT_TRUE(origin) << c.text << ": " << origin.error();
    EXPECT_EQ(*origin, c.origin) << c.text;
  }
}

TEST(OriginFromText, RefusesWhatIsNoOriginTheTillMayLoad) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "it is empty"},
      {" \n\n", "it is empty"},
      {"https://a.example\nhttps://b.example", "it holds more than one line"},
      {"https://a.example\r\n# the shop", "it holds more than one line"},
      {"https://till.example.com/pos", "'https://till.example.com/pos' is more than an origin"},
      {"https://till.example.com?shop=1", "is more than an origin"},
      {"https://till.example.com#top", "is more than an origin"},
      {"http://till.example.com", "'http://till.example.com' is plain http on a host that is not loopback"},
      {"http://127.0.0.2:28810", "is plain http on a host that is not loopback"},
      {"http://192.168.1.5", "is plain http on a host that is not loopback"},
      {"https://user@till.example.com", "carries user information"},
      {"https://user:secret@till.example.com", "carries user information"},
      {"https://till.example.com:0", "has a port that is not a number from 1 to 65535"},
      {"https://till.example.com:0443", "has a port that is not"},
      {"https://till.example.com:65536", "has a port that is not"},
      {"https://till.example.com:", "has a port that is not"},
      {"https://till.example.com:443x", "has a port that is not"},
      {"https://[::1]x", "has a port that is not"},
      {"till.example.com", "is not an https origin"},
      {"HTTPS://till.example.com", "is not an https origin"},
      {"ftp://till.example.com", "is not an https origin"},
      {"https://", "is not an https origin"},
      {"https://:8443", "has no valid host"},
      {"https://till..example.com", "has no valid host"},
      {"https://till.example.com.", "has no valid host"},
      {"https://till example.com", "has no valid host"},
      {"https://t\xc3\xadll.example.com", "'https://t??ll.example.com' has no valid host"},
      {"https://[::g]", "has no valid host"},
      {"https://[1:2:3]", "has no valid host"},
      {"https://app.1", "has a host ending in a number that is no IPv4 address"},
      {"https://256.0.0.1", "has a host ending in a number"},
      {"https://1.2.3", "has a host ending in a number"},
      {"https://1.2.3.4.5", "has a host ending in a number"},
      {"https://10.0.0.010", "has a host ending in a number"},
      {"https://app.0x1f", "has a host ending in a number"},
      {std::string("https://till.example.com\0", 25), "has no valid host"},
  };
  for (const auto& c : cases) {
    auto origin = origin_from_text(c.text);
    ASSERT_FALSE(origin) << c.text << " read as " << *origin;
    EXPECT_NE(origin.error().find(c.reason), std::string::npos) << c.text << ": " << origin.error();
  }
}

// What the file held goes onto a terminal only as printable text.
TEST(OriginFromText, TheRefusalShowsNoControlCharacters) {
  auto origin = origin_from_text("https://till.example.com\x1b]0;owned\x07");
  ASSERT_FALSE(origin);
  EXPECT_EQ(origin.error().find_first_of("\x1b\x07"), std::string::npos) << origin.error();
}

TEST(HostedOrigin, TheFileWhenThereTheBuiltInOneWhenNotAndARefusalNamesTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the file must be root's";
  testing_support::RootTempDir dir;
  const auto path = dir.file("origin");
  const char* built_in = "https://built-in.example";

  auto missing = hosted_origin(path, built_in);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(*missing, (HostedOrigin{built_in, ""}));
  EXPECT_EQ(missing->described(), "https://built-in.example (built in)");

  std::ofstream(path) << "https://Shop.Example:8443/\n";
  auto read = hosted_origin(path, built_in);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (HostedOrigin{"https://shop.example:8443", path}));
  EXPECT_EQ(read->described(), "https://shop.example:8443 (from " + path + ")");

  std::ofstream(path) << "http://shop.example\n";
  auto plain = hosted_origin(path, built_in);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().rfind("refused " + path + ": 'http://shop.example' is plain http", 0), 0u) << plain.error();

  std::ofstream(path) << "https://shop.example\n";
  ::chmod(path.c_str(), 0666);
  auto open = hosted_origin(path, built_in);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().rfind("refused " + path + ": it is writable by others;", 0), 0u) << open.error();

  std::ofstream(path) << std::string(kOriginFileMaxBytes + 1, ' ');
  ::chmod(path.c_str(), 0644);
  auto big = hosted_origin(path, built_in);
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find("it is longer than"), std::string::npos) << big.error();
}

}  // namespace
}  // namespace tillora::config
