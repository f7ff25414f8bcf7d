#pragma once
// Reading JSON that pages send, with a bound on nesting: the JSON writer
// recurses once per level, so a deep value could exhaust the stack when an
// answer or an error is written back.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.hpp"

namespace tillora::bridge::ipc {

inline constexpr std::size_t max_json_depth = 512;

// The value, or the reader's message; never throws. Text nested deeper than
// max_json_depth, and text holding a NUL byte, is refused before it is parsed.
Result<nlohmann::json> read_json(std::string_view text);

}  // namespace tillora::bridge::ipc
