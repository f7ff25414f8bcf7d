#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "os/os.hpp"

namespace tillora::os {

Result<std::string> executable_path() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return fail(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
  if (static_cast<std::size_t>(n) == buffer.size()) return fail("the executable's path is too long");
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

// The program's start function takes no arguments, and the kernel keeps the
// list exactly as it was started.
std::vector<std::string> command_line() {
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return {};
  std::string_view rest(contents, length);
  std::vector<std::string> arguments;
  // Every argument, the last included, ends with a zero byte.
  while (!rest.empty()) {
    auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return arguments;
}

Result<void> start_afresh(const std::string& directory, const std::vector<std::string>& arguments) {
  auto executable = executable_path();
  if (!executable) return fail(executable.error());
  std::vector<std::string> list = arguments.empty() ? std::vector<std::string>{*executable} : arguments;
  std::vector<char*> argv;
  for (auto& argument : list) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A directory that is gone leaves the start where this one was.
  if (!directory.empty()) (void)::chdir(directory.c_str());
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(executable->c_str(), argv.data());
  return fail(std::string("cannot start afresh: ") + std::strerror(errno));
}

}  // namespace tillora::os
