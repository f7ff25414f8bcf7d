#include "shell/single_instance/socket_path.hpp"

#include <cstddef>
#include <cstring>

#include "os/os.hpp"

namespace tillora::shell::single_instance {
namespace {

std::string socket_name(std::string_view identifier) {
  std::string name;
  for (char c : identifier) name += (c == '.' || c == '-') ? '_' : c;
  return name + "_si.sock";
}

Result<std::string> usable(std::string path) {
  if (auto address = unix_address(path); !address) return fail(address.error());
  return path;
}

}  // namespace

Result<std::string> socket_path(std::string_view identifier, const std::optional<std::string>& runtime_directory) {
  // A runtime directory too deep for an address is as good as none: the
  // shared path still guards against a second copy, running unguarded does not.
  if (runtime_directory)
    if (auto path = usable(*runtime_directory + "/" + socket_name(identifier)); path) return path;
  return shared_socket_path(identifier);
}

Result<std::string> shared_socket_path(std::string_view identifier) {
  return usable(std::string(os::shared_temporary_directory()) + "/" + socket_name(identifier));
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
