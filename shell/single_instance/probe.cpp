#include "shell/single_instance/probe.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "os/os.hpp"
#include "shell/single_instance/socket_path.hpp"
#include "platform/unique_fd.hpp"

namespace tillora::shell::single_instance {
namespace {

using platform::UniqueFd;

constexpr std::size_t kOutputBuffer = 8 * 1024;

ProbeOutcome outcome_of(int error) {
  return (error == ENOENT || error == ECONNREFUSED) ? ProbeOutcome::nobody_listening : ProbeOutcome::unusable;
}

// Hands the bytes to the socket in buffer-sized pieces, as a buffered writer
// flushing at 8 KiB does. Returns the error number, or 0.
int send_buffered(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    auto piece = std::min(bytes.size(), kOutputBuffer);
    auto sent = os::send_local(socket, bytes.data(), piece);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return 0;
}

}  // namespace

ProbeOutcome notify_running_instance(const std::string& path, std::string_view message) {
  auto address = unix_address(path);
  if (!address) return ProbeOutcome::unusable;
  UniqueFd socket(os::open_local_socket(false));
  if (!socket) return outcome_of(errno);
  if (::connect(socket.get(), address->get(), address->length) != 0) return outcome_of(errno);
  // Someone else's listener on the shared path gets nothing from us; this
  // start then runs on its own rather than not at all.
  if (!os::peer_is_same_user(socket.get())) return ProbeOutcome::unusable;
  if (int error = send_buffered(socket.get(), message); error != 0) return outcome_of(error);
  return ProbeOutcome::notified;
}

}  // namespace tillora::shell::single_instance
