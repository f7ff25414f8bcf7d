#include <cstdio>
#include <string_view>
#include <vector>

#include "config/frontend_origin.hpp"
#include "src/lib/command_line.hpp"
#include "src/lib/process_start.hpp"
#include "src/lib/run_shell.hpp"

int main(int argc, char** argv) {
  // Answered before the instance check and the toolkit: neither a display
  // nor a running copy has a say in them.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto request = tillora::lib::parse_command_line(arguments);
  if (!request) {
    std::fprintf(stderr, "tillora: %s\n", request.error().c_str());
    return 2;
  }
  const std::string_view origin = tillora::config::kFrontendOrigin;
  if (request->request == tillora::lib::CommandRequest::help) {
    std::fputs(tillora::lib::usage_text(origin).c_str(), stdout);
    return 0;
  }
  if (request->request == tillora::lib::CommandRequest::version) {
    std::fputs(tillora::lib::version_text(origin).c_str(), stdout);
    return 0;
  }
  tillora::lib::prepare_process();
  tillora::lib::run_shell(request->start, origin);
  std::fflush(stdout);
  return 0;
}
