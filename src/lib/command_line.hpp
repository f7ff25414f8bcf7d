#pragma once
// What the command line asks of this start, read before anything else runs:
// the answers to --help and --version need no display and no running copy.
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tillora::lib {

enum class CommandRequest {
  run,      // open the window, or hand the arguments to the running copy
  help,     // print the usage and end
  version,  // print the version, the hosted origin and the backend, and end
};

// How this start runs the window, when it is the one that runs it.
struct StartOptions {
  bool kiosk = false;    // --kiosk
  bool inspect = false;  // --inspect
  bool operator==(const StartOptions&) const = default;
};

struct CommandLine {
  CommandRequest request = CommandRequest::run;
  StartOptions start;
  bool operator==(const CommandLine&) const = default;
};

// Reads the arguments after the program's name. Options end at "--"; what
// follows it, and every argument that is no option ("-" included), is left
// to the running copy. An option this program does not know is an error
// naming it, whatever else the line holds; otherwise --help wins over
// --version.
Result<CommandLine> parse_command_line(std::span<const std::string_view> arguments);

// The texts printed for --help and --version, each ending in a newline;
// `hosted_origin` is the origin in force.
std::string usage_text(std::string_view hosted_origin);
std::string version_text(std::string_view hosted_origin);

}  // namespace tillora::lib
