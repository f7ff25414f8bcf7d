#pragma once
// How much a log line matters. Lines below the threshold are not written:
// by default notices (what the shell did: a receipt printed, the inspector
// open), warnings and errors, and everything with TILLORA_LOG=debug. A
// page's console has no notices: its plain and info lines are info.
#include <string_view>

namespace tillora::platform::log {

enum class Level { debug, info, notice, warning, error };

constexpr std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::notice:
      return "notice";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
  }
  return "error";
}

// The threshold the value of TILLORA_LOG asks for; unset or unknown keeps the default.
constexpr Level threshold_from(const char* setting) {
  return setting && std::string_view(setting) == "debug" ? Level::debug : Level::notice;
}

}  // namespace tillora::platform::log
