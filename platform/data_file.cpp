#include "platform/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/unique_fd.hpp"

namespace tillora::platform {
namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string parent_directory(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<void> write_all(int fd, const std::string& path, std::string_view text, const WritePacer& pace) {
  // Paced writes go in small pieces, so a test can stop the process midway.
  const std::size_t piece = pace ? 16 : text.size();
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), std::min(piece, text.size()));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text("failed to write " + path));
    }
    if (written == 0) return fail("failed to write whole buffer");
    text.remove_prefix(static_cast<std::size_t>(written));
    if (pace && !text.empty()) pace();
  }
  return {};
}

}  // namespace

Result<std::string> read_data_file(const std::string& path, std::size_t limit) {
  // Non-blocking, so a FIFO at the path opens at once; it is then refused as
  // not a regular file before anything is read from it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail(errno_text("cannot open " + path));
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return fail(errno_text("cannot inspect " + path));
  if (!S_ISREG(info.st_mode)) return fail(path + " is not a regular file");
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text("cannot read " + path));
    }
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > limit) return fail(path + " is too large");
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

Result<void> replace_data_file(const std::string& path, std::string_view text, unsigned mode,
                               const WritePacer& pace) {
  // One name, not a unique one: only one instance runs, and a file left by a
  // save that was cut short is taken away by the next save.
  const std::string temporary = path + ".tmp";
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    return fail(errno_text("cannot remove " + temporary));
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) return fail(errno_text("cannot create " + temporary));
  auto discard = [&](std::string error) -> Result<void> {
    fd.reset();
    ::unlink(temporary.c_str());
    return fail(std::move(error));
  };
  if (auto written = write_all(fd.get(), path, text, pace); !written) return discard(written.error());
  if (::fsync(fd.get()) != 0) return discard(errno_text("cannot sync " + temporary));
  if (::close(fd.release()) != 0) return discard(errno_text("cannot close " + temporary));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return discard(errno_text("cannot replace " + path));
  // The rename itself lasts only once the directory is on disk.
  const std::string directory = parent_directory(path);
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(errno_text("cannot open " + directory));
  if (::fsync(dir.get()) != 0) return fail(errno_text("cannot sync " + directory));
  return {};
}

}  // namespace tillora::platform
