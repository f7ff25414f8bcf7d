#pragma once
#include "platform/app.hpp"

namespace tillora::lib {

// The program's commands: `print_silent`, and nothing else. The handler keeps
// the order of the print calls it is given.
platform::CommandHandler command_handler();

}  // namespace tillora::lib
