#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "os/os.hpp"

namespace tillora::os {

Result<void> fill_random(std::span<std::uint8_t> bytes) {
  // Requests of up to 256 bytes are answered in full once the pool is ready.
  ssize_t got = getrandom(bytes.data(), bytes.size(), 0);
  if (got == static_cast<ssize_t>(bytes.size())) return {};
  if (got < 0) {
    int code = errno;
    return fail(std::string("getrandom failed: ") + std::strerror(code) + " (os error " + std::to_string(code) +
                ")");
  }
  return fail("getrandom returned too few bytes (internal error)");
}

}  // namespace tillora::os
