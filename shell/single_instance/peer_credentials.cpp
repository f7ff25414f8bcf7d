/*
 * Compares the peer's user id, as the kernel reports it through SO_PEERCRED, with this process's
 * effective one; a failed query counts as a mismatch.
 */
#include "shell/single_instance/peer_credentials.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace tillora::shell::single_instance {

bool peer_is_same_user(int socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == ::geteuid();
}

}  // namespace tillora::shell::single_instance
