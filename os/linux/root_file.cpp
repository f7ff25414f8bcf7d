#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/unique_fd.hpp"
#include "os/os.hpp"

namespace tillora::os {
namespace {

using platform::UniqueFd;

// Why no one but root can be sure to have written what `info` describes, as
// the rest of a sentence; empty when only root can have. Group write counts
// even for root's group: its members need not be root.
std::string not_roots(const struct stat& info) {
  if (info.st_uid != 0) return "is owned by uid " + std::to_string(info.st_uid) + ", not by root";
  if (info.st_mode & S_IWOTH) return "is writable by others";
  if (info.st_mode & S_IWGRP) return "is writable by its group";
  return {};
}

std::string error_text() { return std::strerror(errno); }

}  // namespace

// Each step opens the next name under the directory already checked, with
// links not followed, and checks what it opened: checking a path and then
// opening it by name would let a swap in between go unseen.
Result<std::optional<std::string>> read_root_file(const std::string& path, std::size_t max_bytes) {
  if (path.empty() || path.front() != '/') return fail("it is not an absolute path");
  std::vector<std::string> names;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    if (name == "." || name == "..") return fail("its path holds '.' or '..'");
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  if (names.empty() || path.back() == '/') return fail("it names a directory");

  UniqueFd directory(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string walked = "/";
  for (std::size_t i = 0;; ++i) {
    if (!directory) return fail("the directory " + walked + " cannot be opened: " + error_text());
    struct stat info {};
    if (::fstat(directory.get(), &info) != 0)
      return fail("the directory " + walked + " cannot be examined: " + error_text());
    if (S_ISLNK(info.st_mode)) return fail("the directory " + walked + " is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return fail(walked + " is not a directory");
    if (auto reason = not_roots(info); !reason.empty()) return fail("the directory " + walked + " " + reason);
    if (i + 1 == names.size()) break;
    walked += (walked.size() > 1 ? "/" : "") + names[i];
    UniqueFd next(::openat(directory.get(), names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next && errno == ENOENT) return std::optional<std::string>();
    directory = std::move(next);
  }

  // Not blocking: a pipe in the file's place would otherwise hold the start
  // up until someone writes to it.
  UniqueFd file(::openat(directory.get(), names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return fail("it is a symbolic link");
    return fail("it cannot be opened: " + error_text());
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail("it cannot be examined: " + error_text());
  if (!S_ISREG(info.st_mode)) return fail("it is not a regular file");
  if (auto reason = not_roots(info); !reason.empty()) return fail("it " + reason);

  std::string text;
  char buffer[4096];
  while (text.size() <= max_bytes) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("it cannot be read: " + error_text());
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.size() > max_bytes) return fail("it is longer than " + std::to_string(max_bytes) + " bytes");
  return std::optional<std::string>(std::move(text));
}

}  // namespace tillora::os
