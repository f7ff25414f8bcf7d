/*
 * Routes the page's print and drawer commands to the code that carries them out. The print order
 * and the receipt desk are made once, when the handler is built, and live in its captures, so
 * successive calls share them.
 */
#include "src/lib/command_handler.hpp"

#include <memory>

#include "src/print/print_command.hpp"
#include "src/print/print_order.hpp"
#include "src/print/receipts/receipt_desk.hpp"

namespace tillora::lib {

platform::CommandHandler command_handler(const std::string& data_directory) {
  return [order = std::make_shared<print::PrintOrder>(), desk = print::ReceiptDesk::create(data_directory)](
             platform::App& app, platform::InvokeCall& call) {
    if (call.command == "print_silent") {
      print::print_silent(app, *order, std::move(call), print::print_result_timeout);
    } else if (call.command == "print_receipt") {
      desk->print_receipt(app, std::move(call));
    } else if (call.command == "receipt_status") {
      desk->receipt_status(app, std::move(call));
    } else if (call.command == "open_drawer") {
      desk->open_drawer(app, std::move(call));
    } else {
      // The call has not been moved from on this path, so the caller still has it whole.
      return false;
    }
    return true;
  };
}

}  // namespace tillora::lib
