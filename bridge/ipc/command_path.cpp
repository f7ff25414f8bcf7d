/*
 * Cuts the path out of a URI, decodes its escapes once and repairs what is not UTF-8, in that
 * order, so the repair sees the final bytes.
 */
#include "bridge/ipc/command_path.hpp"

#include <glib.h>

#include <algorithm>

namespace tillora::bridge::ipc {
namespace {

std::string_view uri_path(std::string_view uri) {
  auto rest = uri;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    // With no "/" after the host, find gives npos; the clamp turns that into an empty path.
    rest.remove_prefix(std::min(rest.find('/'), rest.size()));
  } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    rest.remove_prefix(colon + 1);
  }
  return rest.substr(0, rest.find_first_of("?#"));
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // An escape cut short by the end of the text stays literal: "%4" is kept, while "%41" becomes
    // 4 * 16 + 1 = 65, "A".
    if (text[at] == '%' && at + 2 < text.size() && g_ascii_isxdigit(text[at + 1]) &&
        g_ascii_isxdigit(text[at + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[at + 1]) * 16 + g_ascii_xdigit_value(text[at + 2]));
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

std::string command_from_uri(std::string_view uri) {
  auto path = uri_path(uri);
  if (path.starts_with('/')) path.remove_prefix(1);
  // Decoding follows the split, so an escaped "?" or "#" stays part of the name.
  const auto bytes = percent_decode(path);
  // NUL is valid UTF-8 but ends GLib's strings, so each run between NULs is
  // repaired on its own.
  std::string command;
  std::string_view rest = bytes;
  for (;;) {
    const auto nul = rest.find('\0');
    const auto run = rest.substr(0, nul);
    // Most commands are plain ASCII: only a run that needs repair is copied.
    if (g_utf8_validate(run.data(), static_cast<gssize>(run.size()), nullptr)) {
      command += run;
    } else {
      g_autofree char* valid = g_utf8_make_valid(run.data(), static_cast<gssize>(run.size()));
      command += valid;
    }
    if (nul == std::string_view::npos) return command;
    command += '\0';
    rest.remove_prefix(nul + 1);
  }
}

}  // namespace tillora::bridge::ipc
