#include "src/lib/command_handler.hpp"

#include "src/print/print_command.hpp"

namespace tillora::lib {

bool handle_command(platform::App& app, platform::InvokeCall& call) {
  if (call.command != "print_silent") return false;
  app.runtime().spawn([&app, call = std::move(call)]() mutable {
    print::print_silent(app, std::move(call), print::print_result_timeout);
  });
  return true;
}

}  // namespace tillora::lib
