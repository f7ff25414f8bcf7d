#pragma once
#include <string>

#include "platform/app.hpp"

namespace tillora::lib {

// The program's commands: `print_silent`, and the receipt commands
// `print_receipt`, `receipt_status` and `open_drawer`, whose record lives in
// `data_directory`. The handler keeps the order of the print calls it is given.
platform::CommandHandler command_handler(const std::string& data_directory);

}  // namespace tillora::lib
