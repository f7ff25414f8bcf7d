/*
 * Packs a start's directory and arguments into one byte string and unpacks it again. Building
 * repairs invalid UTF-8, while parsing refuses the whole message for it. The first pair of zero
 * bytes ends the directory, so later pairs belong to the arguments.
 */
#include "shell/single_instance/message.hpp"

#include <glib.h>

namespace tillora::shell::single_instance {
namespace {

std::string valid_utf8(std::string_view text) {
  // The returned string is a copy, made before g_autofree releases GLib's buffer.
  g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return valid;
}

// g_utf8_validate refuses zero bytes, which the message uses as separators,
// so each run between them is checked on its own.
bool is_utf8(std::string_view bytes) {
  std::size_t start = 0;
  for (;;) {
    auto end = bytes.find('\0', start);
    auto piece = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty() && !g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

// No arguments and one empty argument give the same bytes; both parse back as one empty argument.
std::string build_message(std::string_view directory, std::span<const std::string> arguments) {
  std::string message = valid_utf8(directory);
  message.append(2, '\0');
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message += '\0';
    message += valid_utf8(arguments[i]);
  }
  return message;
}

std::optional<Notification> parse_message(std::string_view bytes) {
  if (!is_utf8(bytes)) return std::nullopt;
  Notification notification;
  std::string_view command_line;
  // The explicit length matters: without it the view would end at the first zero byte, be empty
  // and match at offset 0.
  if (auto separator = bytes.find(std::string_view("\0\0", 2)); separator != std::string_view::npos) {
    notification.directory = bytes.substr(0, separator);
    command_line = bytes.substr(separator + 2);
  }
  // Empty pieces are kept: "a\0\0b" gives "a", "" and "b".
  for (;;) {
    auto end = command_line.find('\0');
    notification.arguments.emplace_back(command_line.substr(0, end));
    if (end == std::string_view::npos) break;
    command_line.remove_prefix(end + 1);
  }
  return notification;
}

}  // namespace tillora::shell::single_instance
