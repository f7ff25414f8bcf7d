#pragma once
#include "platform/app.hpp"

namespace tillora::lib {

// The program's commands: `print_silent`, and nothing else.
bool handle_command(platform::App& app, platform::InvokeCall& call);

}  // namespace tillora::lib
