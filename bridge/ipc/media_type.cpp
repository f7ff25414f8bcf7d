/*
 * Walks the value once from left to right with a shared position that each helper advances past
 * what it accepts. Type, subtype and parameters are all checked before the essence is built, so a
 * fault in a late parameter still fails the whole value.
 */
#include "bridge/ipc/media_type.hpp"

#include <algorithm>
#include <cctype>

namespace tillora::bridge::ipc {
namespace {

// Takes an unsigned char because isalnum is undefined for negative values.
bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at])) ++at;
}

std::string_view take_token(std::string_view text, std::size_t& at) {
  const auto start = at;
  while (at < text.size() && is_token_char(static_cast<unsigned char>(text[at]))) ++at;
  return text.substr(start, at - start);
}

// Expects the position on the opening quote and, on success, leaves it just past the closing one.
bool skip_quoted_string(std::string_view text, std::size_t& at) {
  ++at;  // the opening quote
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\\') {
      // Steps onto the escaped byte, and the increment below steps over it, so an escaped quote
      // does not end the string.
      if (++at == text.size()) return false;
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      return false;
    }
    ++at;
  }
  return false;
}

}  // namespace

Result<std::string> media_type_essence(std::string_view value) {
  std::size_t at = 0;
  skip_space(value, at);
  const auto type = take_token(value, at);
  if (type.empty() || at == value.size() || value[at] != '/') return fail("unknown content type");
  ++at;
  const auto subtype = take_token(value, at);
  if (subtype.empty()) return fail("unknown content type");
  // For `Text/HTML; charset="utf-8"` one round reads the parameter, the next finds the end, and
  // the result is "text/html". No space is accepted around "=", and "a/b;;" fails for want of a
  // name.
  for (;;) {
    skip_space(value, at);
    if (at == value.size()) break;
    if (value[at] != ';') return fail("unknown content type");
    ++at;
    skip_space(value, at);
    // A trailing ";" with nothing after it is tolerated, as browsers send it.
    if (at == value.size()) break;
    if (take_token(value, at).empty() || at == value.size() || value[at] != '=') return fail("unknown content type");
    ++at;
    if (at < value.size() && value[at] == '"') {
      if (!skip_quoted_string(value, at)) return fail("unknown content type");
    } else if (take_token(value, at).empty()) {
      return fail("unknown content type");
    }
  }
  std::string essence;
  essence.reserve(type.size() + subtype.size() + 1);
  essence.append(type).append("/").append(subtype);
  std::ranges::transform(essence, essence.begin(), [](unsigned char c) { return std::tolower(c); });
  return essence;
}

}  // namespace tillora::bridge::ipc
