// Content-Type values as a page may send them.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "bridge/ipc/media_type.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto essence = tillora::bridge::ipc::media_type_essence(value);
  if (!essence) return 0;
  FUZZ_CHECK(std::ranges::count(*essence, '/') == 1);
  FUZZ_CHECK(std::ranges::none_of(*essence, [](unsigned char c) { return c >= 'A' && c <= 'Z'; }));
  // An essence is itself a media type, and its own essence.
  const auto again = tillora::bridge::ipc::media_type_essence(*essence);
  FUZZ_CHECK(again && *again == *essence);
  return 0;
}
