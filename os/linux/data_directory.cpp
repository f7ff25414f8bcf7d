#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "os/os.hpp"

namespace tillora::os {
namespace {

// $HOME when set and not empty, else the user database.
Result<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return fail("no home directory found for the current user");
  return std::string(found->pw_dir);
}

}  // namespace

// $XDG_DATA_HOME/<id> when that is an absolute path (a relative one is
// ignored, as the base-directory rules ask), else <home>/.local/share/<id>.
Result<std::string> app_data_directory(std::string_view identifier) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return std::string(xdg) + "/" + std::string(identifier);
  auto home = home_directory();
  if (!home) return home;
  return *home + "/.local/share/" + std::string(identifier);
}

}  // namespace tillora::os
