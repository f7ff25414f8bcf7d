#pragma once
// What the command line asks of this start, read before anything else runs:
// the answers to --help and --version need no display and no running copy.
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tillora::lib {

enum class CommandRequest {
  run,      // open the window, or hand the arguments to the running copy
  help,     // print the usage and end
  version,  // print the version, the hosted origin and the backend, and end
};

// Reads the arguments after the program's name. Options end at "--"; what
// follows it, and every argument that is no option ("-" included), is left
// to the running copy. An option this program does not know is an error
// naming it, whatever else the line holds; otherwise --help wins over
// --version.
Result<CommandRequest> parse_command_line(std::span<const std::string_view> arguments);

// The texts printed for --help and --version, each ending in a newline.
std::string usage_text();
std::string version_text();

}  // namespace tillora::lib
