#pragma once

namespace tillora::lib {

// Assembles the window shell from its compiled-in parts and runs it. Ends the
// process from inside; fatal start-up errors abort with their message.
void run_shell();

}  // namespace tillora::lib
