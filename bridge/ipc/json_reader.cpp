#include "bridge/ipc/json_reader.hpp"

namespace tillora::bridge::ipc {
namespace {

// Brackets outside strings: for any text the parser accepts up to its first
// fault, this is at least the depth it reaches there.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') ++at;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace

Result<nlohmann::json> read_json(std::string_view text) {
  // The parser takes a NUL byte for the end of its input, where the depth
  // scan reads on; no JSON text holds one, so both agree by refusing it.
  if (text.find('\0') != std::string_view::npos) return fail("JSON text holds a NUL byte");
  if (nested_deeper_than(text, max_json_depth))
    return fail("JSON nested deeper than " + std::to_string(max_json_depth) + " levels");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Not only syntax errors: a number beyond a double's range throws out_of_range.
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(std::string("JSON text could not be read: ") + e.what());
  }
}

}  // namespace tillora::bridge::ipc
