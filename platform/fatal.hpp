#pragma once
#include <string_view>

namespace tillora::platform {

// Writes "<what>: <why>" to standard error and aborts: no exit work runs.
[[noreturn]] void fatal(std::string_view what, std::string_view why);

}  // namespace tillora::platform
