#pragma once
// Real Unix sockets for the guard's tests: a private directory, a client that
// sends raw bytes, and a record of the notifications a listener handed on.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.hpp"
#include "shell/single_instance/message.hpp"
#include "shell/single_instance/socket_path.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::shell::single_instance {

using platform::UniqueFd;

inline void PrintTo(const Notification& n, std::ostream* os) {
  *os << ::testing::PrintToString(n.directory) << " " << ::testing::PrintToString(n.arguments);
}

}  // namespace tillora::shell::single_instance

namespace tillora::shell::single_instance::testing_support {

using namespace std::chrono_literals;

using tillora::testing_support::TempDir;

// Connects to path; an invalid descriptor when nobody listens.
inline UniqueFd connect_to(const std::string& path) {
  auto address = unix_address(path);
  if (!address) return {};
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::connect(socket.get(), address->get(), address->length) != 0) return {};
  return socket;
}

// Writes everything it can; a listener that gives up early makes the rest fail,
// which these tests expect.
inline void send_bytes(const UniqueFd& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Whether some socket listens on path, read from the kernel's socket table so
// that looking does not itself send the listener an (empty) notification.
inline bool is_listening(const std::string& path) {
  constexpr unsigned long kAcceptingConnections = 0x10000;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state, inode, bound;
    fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> bound;
    if (bound == path && (std::stoul(flags, nullptr, 16) & kAcceptingConnections)) return true;
  }
  return false;
}

class Received {
 public:
  void add(Notification notification) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(notification));
    }
    changed_.notify_all();
  }
  // True once at least count notifications arrived.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
  }
  std::vector<Notification> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notification> calls_;
};

}  // namespace tillora::shell::single_instance::testing_support
