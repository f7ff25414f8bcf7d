#include "shell/single_instance/start_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace tillora::shell::single_instance {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// flock has no timed form, so the wait polls; the first retries come quickly
// because a live holder lets go within moments.
constexpr std::chrono::milliseconds kFirstRetry{1};
constexpr std::chrono::milliseconds kLongestRetry{16};

}  // namespace

std::string start_lock_path(const std::string& socket_path) { return socket_path + ".lock"; }

std::expected<StartLock, StartLockRefusal> StartLock::acquire(const std::string& path,
                                                              std::chrono::milliseconds wait) {
  // O_NONBLOCK keeps a FIFO planted at the path from stalling the open; the
  // type check below refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kOwnerOnly));
  if (!fd) return std::unexpected(StartLockRefusal::unusable);
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
    return std::unexpected(StartLockRefusal::unusable);
  // Anyone who can open the file can hold its lock, so it must be owner-only;
  // the umask may also have left it narrower than this user needs.
  if ((info.st_mode & 07777) != kOwnerOnly && ::fchmod(fd.get(), kOwnerOnly) != 0)
    return std::unexpected(StartLockRefusal::unusable);

  auto deadline = std::chrono::steady_clock::now() + wait;
  auto retry = kFirstRetry;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(StartLockRefusal::unusable);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::unexpected(StartLockRefusal::busy);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(retry, deadline - now));
    retry = std::min(retry * 2, kLongestRetry);
  }
  return StartLock(std::move(fd));
}

}  // namespace tillora::shell::single_instance
