#include "shell/single_instance/invocation.hpp"

#include <glib.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tillora::shell::single_instance {

std::string current_directory() {
  std::error_code error;
  auto directory = std::filesystem::current_path(error);
  return error ? std::string() : directory.string();
}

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

}  // namespace tillora::shell::single_instance
