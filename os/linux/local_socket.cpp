/*
 * Wraps the Unix-domain stream socket calls, with close-on-exec set on every new descriptor.
 */
#include <sys/socket.h>
#include <unistd.h>

#include "os/os.hpp"

namespace tillora::os {

int open_local_socket(bool nonblocking) {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
}

// On Linux an accepted socket does not inherit the listener's flags, so they are given again.
int accept_local(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

ssize_t send_local(int socket, const void* data, std::size_t size) {
  return ::send(socket, data, size, MSG_NOSIGNAL);
}

// Credentials that cannot be read count as another user's.
bool peer_is_same_user(int socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == ::geteuid();
}

}  // namespace tillora::os
