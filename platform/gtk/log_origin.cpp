/*
 * Names an address by the first of these that applies: its web origin, the text before its first
 * colon, or a fixed phrase.
 */
#include "platform/gtk/log_origin.hpp"

#include "platform/web_origin.hpp"

namespace tillora::platform::gtk {

std::string origin_for_log(const char* uri) {
  if (!uri) return "an unknown address";
  if (auto origin = web_origin(uri)) return *origin;
  const std::string text(uri);
  const auto colon = text.find(':');
  return colon == std::string::npos ? "an address with no scheme" : "a " + text.substr(0, colon) + ": address";
}

}  // namespace tillora::platform::gtk
