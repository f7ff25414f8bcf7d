#pragma once
// Where the running instance listens, derived from the bundle identifier so
// that every start of the same program finds it: in the user's runtime
// directory, which nobody else can enter, or where there is none, a fixed
// path under the shared /tmp.
#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tillora::shell::single_instance {

// runtime_directory + "/" + the socket's name (the identifier with "." and
// "-" turned into "_", then "_si.sock"); the shared path when there is no
// runtime directory or the path in it would not fit a Unix-domain address.
// Fails when neither fits or the identifier holds a zero byte.
Result<std::string> socket_path(std::string_view identifier, const std::optional<std::string>& runtime_directory);

// "/tmp/" + the socket's name: where every start listens that has no runtime
// directory, and where every earlier release listened.
Result<std::string> shared_socket_path(std::string_view identifier);

struct UnixAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

Result<UnixAddress> unix_address(std::string_view path);

}  // namespace tillora::shell::single_instance
