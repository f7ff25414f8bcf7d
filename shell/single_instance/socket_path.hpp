#pragma once
// Where the running instance listens: a fixed path under /tmp derived from the
// bundle identifier, so that every start of the same program finds it.
#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tillora::shell::single_instance {

// "/tmp/" + identifier with "." and "-" turned into "_" + "_si.sock". Fails
// when the path would not fit a Unix-domain address or holds a zero byte.
Result<std::string> socket_path(std::string_view identifier);

struct UnixAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

Result<UnixAddress> unix_address(std::string_view path);

}  // namespace tillora::shell::single_instance
