/*
 * Looks up headers without regard to ASCII case, and wraps bytes already in memory as a body
 * reader that enforces the caller's limit on each call.
 */
#include "platform/web_types.hpp"

#include <algorithm>

namespace tillora::platform {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    // Compared byte by byte: a C-string comparison would stop at a NUL.
    if (std::ranges::equal(key, name, [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) return value;
  return std::nullopt;
}

std::string body_over_limit(std::size_t limit) {
  return "the request body is larger than " + std::to_string(limit) + " bytes";
}

BodyReader body_from(std::vector<std::uint8_t> bytes) {
  return [bytes = std::move(bytes)](std::size_t limit) -> Result<std::vector<std::uint8_t>> {
    // A body of exactly `limit` bytes passes. The captured bytes are const here, so a read copies
    // them and the reader can be called again.
    if (bytes.size() > limit) return fail(body_over_limit(limit));
    return bytes;
  };
}

}  // namespace tillora::platform
