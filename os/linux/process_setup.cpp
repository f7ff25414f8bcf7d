/*
 * Sets process-wide state: new files get no group or other access, descriptors 0 to 2 are open,
 * and writing to a closed pipe fails with EPIPE without ending the process.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/os.hpp"

namespace tillora::os {
namespace {

void reopen_standard_descriptors() {
  int null_fd = -1;
  // Goes upwards so that no lower descriptor is free. With 0 and 2 closed, /dev/null opens as 0
  // and is duplicated to 2.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor, which is this one.
    int opened = null_fd >= 0 ? fcntl(null_fd, F_DUPFD, fd) : ::open("/dev/null", O_RDWR);
    if (opened != fd) std::abort();
    if (null_fd < 0) null_fd = opened;
  }
}

}  // namespace

Result<void> prepare_process_basics() {
  ::umask(S_IRWXG | S_IRWXO);
  reopen_standard_descriptors();
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR)
    return fail(std::string("signal(SIGPIPE, SIG_IGN) failed: ") + std::strerror(errno));
  return {};
}

}  // namespace tillora::os
