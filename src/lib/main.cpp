#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/frontend_origin.hpp"
#include "config/origin_file.hpp"
#include "src/lib/command_line.hpp"
#include "src/lib/process_start.hpp"
#include "src/lib/run_shell.hpp"
#include "src/lib/test_hooks.hpp"

namespace {

// Ends a start whose origin file is refused; 1 and 2 say other things.
constexpr int kOriginFileRefused = 3;

// A test build may name another file, so that tests need not write /etc; a
// release build reads only the administrator's.
std::string origin_file() {
  const char* path = tillora::lib::test_hook_text("ORIGIN_FILE");
  return path ? path : tillora::config::kOriginFile;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the instance check and the toolkit: neither a display
  // nor a running copy has a say in them.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto request = tillora::lib::parse_command_line(arguments);
  if (!request) {
    std::fprintf(stderr, "tillora: %s\n", request.error().c_str());
    return 2;
  }
  // Read first, so that --version shows the origin this start would load.
  const auto hosted = tillora::config::hosted_origin(origin_file(), tillora::config::kFrontendOrigin);
  if (!hosted) {
    std::fprintf(stderr, "tillora: %s\n", hosted.error().c_str());
    return kOriginFileRefused;
  }
  const std::string_view origin = hosted->origin;
  if (request->request == tillora::lib::CommandRequest::help) {
    std::fputs(tillora::lib::usage_text(origin).c_str(), stdout);
    return 0;
  }
  if (request->request == tillora::lib::CommandRequest::version) {
    std::fputs(tillora::lib::version_text(hosted->described()).c_str(), stdout);
    return 0;
  }
  tillora::lib::prepare_process();
  tillora::lib::run_shell(request->start, origin);
  std::fflush(stdout);
  return 0;
}
