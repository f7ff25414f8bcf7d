#pragma once
// The notification a second start sends to the running instance: its working
// directory, two zero bytes, then its arguments joined by single zero bytes.
// There is no length field; the message ends where the sender closes.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tillora::shell::single_instance {

struct Notification {
  std::string directory;
  std::vector<std::string> arguments;

  bool operator==(const Notification&) const = default;
};

// Byte sequences that are not valid UTF-8 become U+FFFD.
std::string build_message(std::string_view directory, std::span<const std::string> arguments);

// Nothing when the bytes are not valid UTF-8. Without two zero bytes in a row
// both parts are empty; the command line always gives at least one argument.
std::optional<Notification> parse_message(std::string_view bytes);

}  // namespace tillora::shell::single_instance
