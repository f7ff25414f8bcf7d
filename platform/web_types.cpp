#include "platform/web_types.hpp"

#include <strings.h>

namespace tillora::platform {

std::optional<std::string> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  return std::nullopt;
}

std::string body_over_limit(std::size_t limit) {
  return "the request body is larger than " + std::to_string(limit) + " bytes";
}

BodyReader body_from(std::vector<std::uint8_t> bytes) {
  return [bytes = std::move(bytes)](std::size_t limit) -> Result<std::vector<std::uint8_t>> {
    if (bytes.size() > limit) return fail(body_over_limit(limit));
    return bytes;
  };
}

}  // namespace tillora::platform
