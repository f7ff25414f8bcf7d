#pragma once
#include <string_view>

#include "src/lib/command_line.hpp"

namespace tillora::lib {

// Assembles the window shell from its compiled-in parts and runs it. Ends the
// process from inside; fatal start-up errors abort with their message.
// `hosted_origin` is the origin in force for every rule that names it.
void run_shell(const StartOptions& options, std::string_view hosted_origin);

}  // namespace tillora::lib
