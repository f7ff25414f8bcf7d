#pragma once
// TILLORA_INSPECT: "1" (or any value but "0") asks for the engine's inspector
// as --inspect does, at kInspectorPort; a port number from 1024 to 65535 asks
// for it there. The inspector listens on the loopback address only.
#include <charconv>
#include <string_view>

namespace tillora::platform {

inline constexpr int kInspectorPort = 9222;

constexpr bool inspect_asked(const char* setting) {
  return setting && *setting && std::string_view(setting) != "0";
}

inline int inspector_port(const char* setting) {
  if (!setting) return kInspectorPort;
  const std::string_view text(setting);
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size() || port < 1024 || port > 65535) return kInspectorPort;
  return port;
}

}  // namespace tillora::platform
