#pragma once
// The socket path under /tmp is shared by every user of the machine, so both
// ends check that the other end belongs to the same user before trusting it.
namespace tillora::shell::single_instance {

// True when the peer of the connected socket runs as this process's user.
// A peer whose credentials cannot be read is not trusted.
bool peer_is_same_user(int socket);

}  // namespace tillora::shell::single_instance
