/*
 * Builds the whole line before writing, so it leaves in one write, and flushes because abort need
 * not.
 */
#include "platform/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tillora::platform {

void fatal(std::string_view what, std::string_view why) {
  std::string line(what);
  line += ": ";
  line += why;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tillora::platform
