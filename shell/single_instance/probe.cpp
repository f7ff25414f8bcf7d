#include "shell/single_instance/probe.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.hpp"
#include "os/os.hpp"
#include "shell/single_instance/listener.hpp"
#include "shell/single_instance/socket_path.hpp"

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

// Connects, then hands the message over only to a listener of this user's.
// A socket opened non-blocking fails at once where a blocking one would wait
// for room in the listener's queue; it blocks again for the message.
ProbeOutcome notify(const std::string& path, std::string_view message, bool wait_for_room) {
  auto address = unix_address(path);
  if (!address) return ProbeOutcome::unusable;
  UniqueFd socket(os::open_local_socket(!wait_for_room));
  if (!socket) return outcome_of(errno);
  if (::connect(socket.get(), address->get(), address->length) != 0) return outcome_of(errno);
  // Someone else's listener on the shared path gets nothing from us; this
  // start then runs on its own rather than not at all.
  if (!os::peer_is_same_user(socket.get())) return ProbeOutcome::unusable;
  // The listener would cut it off part-way, and the failed send would read
  // as no instance to hand over to: a second window beside the first.
  if (message.size() > kMaxMessageBytes) return ProbeOutcome::too_long;
  if (!wait_for_room) {
    int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return ProbeOutcome::unusable;
  }
  if (int error = send_buffered(socket.get(), message); error != 0) return outcome_of(error);
  return ProbeOutcome::notified;
}

}  // namespace

ProbeOutcome notify_running_instance(const std::string& path, std::string_view message) {
  return notify(path, message, true);
}

ProbeOutcome notify_older_instance(const std::string& path, std::string_view message) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return outcome_of(errno);
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) return ProbeOutcome::unusable;
  return notify(path, message, false);
}

}  // namespace tillora::shell::single_instance
