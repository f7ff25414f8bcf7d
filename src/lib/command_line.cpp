#include "src/lib/command_line.hpp"

#include "config/frontend_origin.hpp"
#include "src/lib/backend_choice.hpp"
#include "src/lib/program_version.hpp"

namespace tillora::lib {

Result<CommandRequest> parse_command_line(std::span<const std::string_view> arguments) {
  bool help = false, version = false;
  for (auto argument : arguments) {
    if (argument == "--") break;
    if (argument.size() < 2 || argument.front() != '-') continue;
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else {
      return fail("unknown option '" + std::string(argument) + "' (see tillora --help)");
    }
  }
  if (help) return CommandRequest::help;
  if (version) return CommandRequest::version;
  return CommandRequest::run;
}

std::string usage_text() {
  return "Usage: tillora [--help | --version]\n"
         "Opens the till window of the hosted Tillora application at " +
         std::string(config::kFrontendOrigin) +
         ".\n"
         "Started while a copy runs, it brings that copy's window forward.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version, the hosted origin and the window-system backend, and exit\n";
}

std::string version_text() {
  return "tillora " + std::string(kProgramVersion) + "\norigin " + config::kFrontendOrigin + "\nbackend " +
         std::string(kBackendName) + "\n";
}

}  // namespace tillora::lib
