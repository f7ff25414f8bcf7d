/*
 * Creates a directory if it is missing and takes all access by group and others away from it and
 * what lies below. The root's owner is checked first, then Walk goes down depth first: directory()
 * narrows and lists, visit() narrows a file or descends. A failure does not stop the walk; the
 * first one is kept and reported at the end.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/unique_fd.hpp"
#include "os/os.hpp"

namespace tillora::os {
namespace {

using platform::UniqueFd;

// Far deeper than the shell or the web engine nest their files; it bounds the
// descriptors the walk holds open at once.
constexpr int kDeepest = 64;

// Keeps the owner's bits and adds none: 0644 becomes 0600, and 02755 becomes 0700.
mode_t narrowed(mode_t mode) { return mode & S_IRWXU; }
bool is_narrow(mode_t mode) { return (mode & 07777) == narrowed(mode); }

struct DirectoryCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// Every step works relative to an open directory and never follows a link,
// so nothing placed inside can lead the walk, or a mode change, elsewhere.
class Walk {
 public:
  void directory(int fd, const std::string& where, int depth) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) return failed(where);
    // Narrowed before it is listed, so that nobody else can enter it meanwhile.
    if (!is_narrow(info.st_mode) && ::fchmod(fd, narrowed(info.st_mode)) != 0) failed(where);
    // The root is depth 0, so a directory at depth 64 is still narrowed but not listed.
    if (depth >= kDeepest) return failed(where, "nested too deeply");
    entries(fd, where, depth);
  }

  const std::optional<std::string>& first_failure() const { return first_failure_; }

 private:
  void entries(int directory_fd, const std::string& where, int depth) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays usable for visit().
    UniqueFd listing_fd(::fcntl(directory_fd, F_DUPFD_CLOEXEC, 0));
    if (!listing_fd) return failed(where);
    std::unique_ptr<DIR, DirectoryCloser> listing(::fdopendir(listing_fd.get()));
    if (!listing) return failed(where);
    // From here the DIR owns the descriptor; released any earlier, it would leak if fdopendir
    // failed.
    listing_fd.release();
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") visit(directory_fd, where + "/" + entry->d_name, entry->d_name, depth);
      // readdir returns null both at the end and on an error, and only errno tells them apart.
      // visit() may have left it set, so it is cleared before each call.
      errno = 0;
    }
    if (errno != 0) failed(where);
  }

  void visit(int parent, const std::string& where, const char* name, int depth) {
    struct stat info{};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return failed_unless_gone(where);
    if (S_ISLNK(info.st_mode)) return;
    if (!S_ISDIR(info.st_mode)) {
      if (!is_narrow(info.st_mode) && ::fchmodat(parent, name, narrowed(info.st_mode), AT_SYMLINK_NOFOLLOW) != 0)
        failed_unless_gone(where);
      return;
    }
    // If the entry became a link since fstatat, O_NOFOLLOW makes this fail.
    UniqueFd child(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child) return failed_unless_gone(where);
    directory(child.get(), where, depth + 1);
  }

  // Entries may vanish during the walk, which is no failure. Must be called before anything else
  // can change errno.
  void failed_unless_gone(const std::string& where) {
    if (errno != ENOENT) failed(where);
  }
  void failed(const std::string& where) { failed(where, std::strerror(errno)); }
  void failed(const std::string& where, const char* why) {
    if (!first_failure_) first_failure_ = where + ": " + why;
  }

  std::optional<std::string> first_failure_;
};

}  // namespace

Result<void> make_private_directory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return fail("cannot create " + path + ": " + error.message());
  UniqueFd root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat info{};
  if (::fstat(root.get(), &info) != 0) return fail("cannot inspect " + path + ": " + std::strerror(errno));
  // Asked of the open descriptor, so the directory checked is the very one walked.
  if (info.st_uid != ::geteuid()) return fail(path + " belongs to another user");
  Walk walk;
  walk.directory(root.get(), path, 0);
  if (walk.first_failure()) return fail("cannot make " + path + " private: " + *walk.first_failure());
  return {};
}

}  // namespace tillora::os
