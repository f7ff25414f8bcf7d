/*
 * Turns the argument list into one CommandLine value and builds the two texts that main prints.
 * The scan only sets flags; the choice among help, version and run falls after the loop, so the
 * order of the known options makes no difference.
 */
#include "src/lib/command_line.hpp"

#include "src/lib/backend_choice.hpp"
#include "src/lib/program_version.hpp"

namespace tillora::lib {

Result<CommandLine> parse_command_line(std::span<const std::string_view> arguments) {
  bool help = false, version = false;
  StartOptions start;
  for (auto argument : arguments) {
    if (argument == "--") break;
    // The size test comes first because front() needs a non-empty argument; it also lets an empty
    // argument and a lone "-" pass as no option.
    if (argument.size() < 2 || argument.front() != '-') continue;
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--kiosk") {
      start.kiosk = true;
    } else if (argument == "--inspect") {
      start.inspect = true;
    } else {
      // Returning from inside the loop makes an unknown option win over a --help already seen:
      // `--help --foo` fails, while `--help -- --foo` gives help, as the scan has stopped by then.
      return fail("unknown option '" + std::string(argument) + "' (see tillora --help)");
    }
  }
  if (help) return CommandLine{CommandRequest::help, start};
  if (version) return CommandLine{CommandRequest::version, start};
  return CommandLine{CommandRequest::run, start};
}

std::string usage_text(std::string_view hosted_origin) {
  return "Usage: tillora [--kiosk] [--inspect] | --help | --version\n"
         "Opens the till window of the hosted Tillora application at " +
         std::string(hosted_origin) +
         ".\n"
         "Started while a copy runs, it brings that copy's window forward.\n"
         "\n"
         "      --kiosk    run as a kiosk: full screen for good, no menu bar, no context menu, no zoom keys;\n"
         "                 no key or window close ends it, only a stop from the system (SIGTERM)\n"
         "      --inspect  let the page be inspected from this machine (as TILLORA_INSPECT=1 does)\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version, the hosted origin and the window-system backend, and exit\n";
}

// The text is printed as handed in: main passes the origin's described() form here, but the plain
// origin to usage_text.
std::string version_text(std::string_view hosted_origin) {
  return "tillora " + std::string(kProgramVersion) + "\norigin " + std::string(hosted_origin) + "\nbackend " +
         std::string(kBackendName) + "\n";
}

}  // namespace tillora::lib
