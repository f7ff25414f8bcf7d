/*
 * Gives Linux's shared temporary directory as a literal, so the view never dangles.
 */
#include "os/os.hpp"

namespace tillora::os {

std::string_view shared_temporary_directory() { return "/tmp"; }

}  // namespace tillora::os
