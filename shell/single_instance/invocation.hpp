#pragma once
// How this process was started, as a second start reports it.
#include <string>
#include <vector>

namespace tillora::shell::single_instance {

// Empty when the directory cannot be determined (removed, unreadable).
std::string current_directory();

// The process's argument list, the program path first.
std::vector<std::string> command_line();

}  // namespace tillora::shell::single_instance
