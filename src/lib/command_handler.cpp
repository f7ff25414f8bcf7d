#include "src/lib/command_handler.hpp"

#include <memory>

#include "src/print/print_command.hpp"
#include "src/print/print_order.hpp"

namespace tillora::lib {

platform::CommandHandler command_handler() {
  return [order = std::make_shared<print::PrintOrder>()](platform::App& app, platform::InvokeCall& call) {
    if (call.command != "print_silent") return false;
    print::print_silent(app, *order, std::move(call), print::print_result_timeout);
    return true;
  };
}

}  // namespace tillora::lib
