#include "platform/download_name.hpp"

#include <glib.h>

namespace tillora::platform {
namespace {

// Well under the 255 bytes a file name may have, with room for " (999)".
constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxSuffix = 999;
constexpr std::string_view kFallback = "download";

bool replaced(gunichar c) {
  if (c == '/' || c == '\\') return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_PRIVATE_USE:
      return true;
    default:
      return false;
  }
}

// Where the extension starts, or npos; a name that is all extension has none.
std::size_t extension_at(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

// The longest prefix of `text` of at most `bytes` bytes that ends on a whole character.
std::string cut_utf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string trimmed(std::string name) {
  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(". ");
  return name.substr(first, last - first + 1);
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  g_autofree gchar* valid = g_utf8_make_valid(suggested.data(), static_cast<gssize>(suggested.size()));
  std::string name;
  for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (replaced(c)) {
      name += '_';
    } else {
      name.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
  }
  name = trimmed(std::move(name));
  if (name.size() > kMaxNameBytes) {
    const auto at = extension_at(name);
    // An extension longer than a quarter of the room is no extension to keep.
    const std::string extension = at != std::string::npos && name.size() - at <= kMaxNameBytes / 4 ? name.substr(at) : "";
    name = trimmed(cut_utf8(name.substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size()) +
                   extension);
  }
  return name.empty() ? std::string(kFallback) : name;
}

std::optional<std::string> free_file_name(const std::string& name,
                                          const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const auto at = extension_at(name);
  const std::string stem = name.substr(0, at);
  const std::string extension = at == std::string::npos ? "" : name.substr(at);
  for (int n = 1; n <= kMaxSuffix; ++n) {
    auto candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace tillora::platform
