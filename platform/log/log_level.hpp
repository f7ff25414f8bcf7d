#pragma once
// How much a log line matters. Lines below the threshold are not written:
// warnings and errors by default, everything with TILLORA_LOG=debug.
#include <string_view>

namespace tillora::platform::log {

enum class Level { debug, info, warning, error };

constexpr std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
  }
  return "error";
}

// The threshold the value of TILLORA_LOG asks for; unset or unknown keeps the default.
constexpr Level threshold_from(const char* setting) {
  return setting && std::string_view(setting) == "debug" ? Level::debug : Level::warning;
}

}  // namespace tillora::platform::log
