#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "os/os.hpp"

namespace tillora::os {

// A runtime directory that others can enter, or that is reached through a
// link someone else may have placed, could hand this user's sockets to them.
std::optional<std::string> user_runtime_directory() {
  const char* directory = std::getenv("XDG_RUNTIME_DIR");
  if (!directory || directory[0] != '/') return std::nullopt;
  struct stat info{};
  if (::lstat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  if (info.st_uid != ::geteuid() || (info.st_mode & 07777) != S_IRWXU) return std::nullopt;
  return std::string(directory);
}

}  // namespace tillora::os
