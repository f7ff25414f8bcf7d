/*
 * Reads this process's working directory and arguments; the error-code form of current_path turns
 * a failed lookup into an empty string instead of an exception.
 */
#include "shell/single_instance/invocation.hpp"

#include <filesystem>
#include <system_error>

#include "os/os.hpp"

namespace tillora::shell::single_instance {

std::string current_directory() {
  std::error_code error;
  auto directory = std::filesystem::current_path(error);
  return error ? std::string() : directory.string();
}

std::vector<std::string> command_line() { return os::command_line(); }

}  // namespace tillora::shell::single_instance
