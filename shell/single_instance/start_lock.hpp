#pragma once
// Makes "nobody listens → delete the stale file → bind and listen" one step
// between starts of the same user. Without it, two starts a moment apart both
// find nobody listening, the second deletes the first's fresh socket file, and
// both run. The lock is an flock on a companion file beside the socket, so it
// never outlives the process holding it: an abnormal end blocks no later start.
#include <chrono>
#include <expected>
#include <string>

#include "base/unique_fd.hpp"

namespace tillora::shell::single_instance {

using platform::UniqueFd;

// A wedged holder (stopped in a debugger, say) delays a start by at most this
// long; the start then runs on its own. The section it guards takes
// microseconds, so a live holder is never waited on for anywhere near this.
inline constexpr std::chrono::milliseconds kStartLockWait{5000};

enum class StartLockRefusal {
  unusable,  // the path holds no regular file of this user's: leave it alone
  busy,      // still held when the wait ran out
};

class StartLock {
 public:
  // Opens (creating it, mode 0600) the lock file at path and waits up to wait
  // for the lock. A symlink, a directory, anything but a regular file, or a
  // file owned by another user is refused and left as it is.
  static std::expected<StartLock, StartLockRefusal> acquire(const std::string& path,
                                                            std::chrono::milliseconds wait = kStartLockWait);

  // Closing the descriptor releases the lock. The file itself stays: deleting
  // it would let one start lock the old file while another creates and locks
  // a new one at the same path, which reopens the race.
  StartLock(StartLock&&) noexcept = default;
  StartLock& operator=(StartLock&&) noexcept = default;

 private:
  explicit StartLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

// The lock file's path: the socket path with ".lock" added.
std::string start_lock_path(const std::string& socket_path);

}  // namespace tillora::shell::single_instance
