#include "shell/single_instance/socket_path.hpp"

#include <cstddef>
#include <cstring>

namespace tillora::shell::single_instance {

Result<std::string> socket_path(std::string_view identifier) {
  std::string path = "/tmp/";
  for (char c : identifier) path += (c == '.' || c == '-') ? '_' : c;
  path += "_si.sock";
  if (auto address = unix_address(path); !address) return fail(address.error());
  return path;
}

Result<UnixAddress> unix_address(std::string_view path) {
  UnixAddress result;
  // One byte of the field is kept for the terminating zero.
  if (path.size() >= sizeof(result.address.sun_path)) return fail("the socket path is too long");
  if (path.find('\0') != std::string_view::npos) return fail("the socket path holds a zero byte");
  result.address.sun_family = AF_UNIX;
  std::memcpy(result.address.sun_path, path.data(), path.size());
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return result;
}

}  // namespace tillora::shell::single_instance
