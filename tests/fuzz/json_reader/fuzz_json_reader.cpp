// JSON as pages send it: deep, huge, invalid UTF-8, odd numbers.
#include <cstdint>
#include <string_view>

#include "bridge/ipc/json_reader.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

std::size_t depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const auto& child : value) deepest = std::max(deepest, depth(child));
  return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = tillora::bridge::ipc::read_json(text);
  if (!value) return 0;
  FUZZ_CHECK(depth(*value) <= tillora::bridge::ipc::max_json_depth);
  // What was read writes out and reads back as the same value.
  const auto again = tillora::bridge::ipc::read_json(value->dump());
  FUZZ_CHECK(again && *again == *value);
  return 0;
}
