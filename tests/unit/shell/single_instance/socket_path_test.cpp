#include "shell/single_instance/socket_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tillora::shell::single_instance {
namespace {

TEST(SocketPath, ReplacesDotsAndHyphensOnly) {
  EXPECT_EQ(socket_path("com.tillora.desktop"), "/tmp/com_tillora_desktop_si.sock");
  EXPECT_EQ(socket_path("a.b-c"), "/tmp/a_b_c_si.sock");
  EXPECT_EQ(socket_path("A_b.c d"), "/tmp/A_b_c d_si.sock");
}

TEST(SocketPath, LongestIdentifierThatFitsTheAddressField) {
  // "/tmp/" and "_si.sock" take 13 bytes; the address field keeps one for its zero.
  const auto limit = sizeof(sockaddr_un::sun_path) - 1 - 13;
  auto longest = socket_path(std::string(limit, 'x'));
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), sizeof(sockaddr_un::sun_path) - 1);
  EXPECT_FALSE(socket_path(std::string(limit + 1, 'x')).has_value());
}

TEST(SocketPath, ZeroByteMakesThePathUnusable) {
  EXPECT_FALSE(socket_path(std::string("com.tillora\0evil", 16)).has_value());
}

TEST(UnixAddress, CoversThePathAndItsTerminator) {
  auto address = unix_address("/tmp/a_si.sock");
  ASSERT_TRUE(address.has_value());
  EXPECT_STREQ(address->address.sun_path, "/tmp/a_si.sock");
  EXPECT_EQ(address->length, offsetof(sockaddr_un, sun_path) + 15);
}

}  // namespace
}  // namespace tillora::shell::single_instance
