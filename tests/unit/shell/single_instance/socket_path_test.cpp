/*
 * Checks how an identifier becomes the path of a Unix socket. Dots and hyphens turn into
 * underscores, the runtime directory is preferred while the whole path fits the address field, and
 * /tmp is the fallback. When neither fits, or the identifier holds a zero byte, the result is an
 * error rather than a shortened path.
 */
#include "shell/single_instance/socket_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tillora::shell::single_instance {
namespace {

// "/tmp/" and "_si.sock" take 13 bytes; the address field keeps one for its zero.
constexpr std::size_t kLongestSharedIdentifier = sizeof(sockaddr_un::sun_path) - 1 - 13;

TEST(SocketPath, LivesInTheRuntimeDirectoryWhenThereIsOneAndFits) {
  // With Linux's 108-byte field this directory is 5 + 78 = 83 bytes; the slash and the 27-byte
  // file name bring it to 111, past the 107 that fit.
  const std::string deep_runtime = "/run/" + std::string(sizeof(sockaddr_un::sun_path) - 30, 'r');
  const struct {
    const char* what;
    std::string identifier;
    std::optional<std::string> runtime;
    std::string expected;
  } cases[] = {
      {"no runtime directory", "com.tillora.desktop", std::nullopt, "/tmp/com_tillora_desktop_si.sock"},
      {"a runtime directory", "com.tillora.desktop", "/run/user/1000", "/run/user/1000/com_tillora_desktop_si.sock"},
      {"only dots and hyphens are replaced", "A_b.c-d e", "/run/user/7", "/run/user/7/A_b_c_d e_si.sock"},
      {"a runtime directory too deep for the address", "com.tillora.desktop", deep_runtime,
       "/tmp/com_tillora_desktop_si.sock"},
  };
  for (const auto& c : cases) {
    auto path = socket_path(c.identifier, c.runtime);
    ASSERT_TRUE(path.has_value()) << c.what << ": " << path.error();
    EXPECT_EQ(*path, c.expected) << c.what;
  }
}

TEST(SocketPath, SharedPathIsTheOneUnderTmp) {
  EXPECT_EQ(shared_socket_path("com.tillora.desktop"), "/tmp/com_tillora_desktop_si.sock");
}

TEST(SocketPath, LongestIdentifierThatFitsTheAddressField) {
  // 5 + 94 + 8 = 107 bytes just fit beside the terminator; one more x does not.
  auto longest = socket_path(std::string(kLongestSharedIdentifier, 'x'), std::nullopt);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), sizeof(sockaddr_un::sun_path) - 1);
  EXPECT_FALSE(socket_path(std::string(kLongestSharedIdentifier + 1, 'x'), std::nullopt).has_value());
  EXPECT_FALSE(socket_path(std::string(kLongestSharedIdentifier + 1, 'x'), "/run/user/1000").has_value())
      << "too long for the shared path and the runtime directory alike";
}

TEST(SocketPath, ZeroByteMakesThePathUnusable) {
  // The explicit length keeps the part after the zero; building from the bare literal would stop
  // there and give a usable identifier.
  const std::string identifier("com.tillora\0evil", 16);
  EXPECT_FALSE(socket_path(identifier, std::nullopt).has_value());
  EXPECT_FALSE(socket_path(identifier, "/run/user/1000").has_value());
}

TEST(UnixAddress, CoversThePathAndItsTerminator) {
  auto address = unix_address("/tmp/a_si.sock");
  ASSERT_TRUE(address.has_value());
  EXPECT_STREQ(address->address.sun_path, "/tmp/a_si.sock");
  // 14 characters and the terminating zero make 15.
  EXPECT_EQ(address->length, offsetof(sockaddr_un, sun_path) + 15);
}

}  // namespace
}  // namespace tillora::shell::single_instance
