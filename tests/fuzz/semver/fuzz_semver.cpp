// Version text.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/semver.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto version = tillora::config::parse_semver(text);
  if (!version) return 0;
  // Only the text's own spelling reads as this version.
  std::string spelled =
      std::to_string(version->major) + "." + std::to_string(version->minor) + "." + std::to_string(version->patch);
  // Both parts are held without their sign, so "1.2.3-rc.1+5" is put together from 1, 2, 3, "rc.1"
  // and "5". Accepting "01.2.3" would fail below, because the number comes back as "1".
  if (version->pre_release) spelled += "-" + *version->pre_release;
  if (version->build) spelled += "+" + *version->build;
  FUZZ_CHECK(spelled == text);
  return 0;
}
