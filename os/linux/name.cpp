/*
 * Gives this platform's name as a fixed text.
 */
#include "os/os.hpp"

namespace tillora::os {

std::string_view name() { return "linux"; }

}  // namespace tillora::os
