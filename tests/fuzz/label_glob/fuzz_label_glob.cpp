// Window and web-view label globs, compiled and matched against labels.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "bridge/permissions/label_glob.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using tillora::bridge::permissions::LabelGlob;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(256);
  const std::string label = input.ConsumeRemainingBytesAsString();

  const auto glob = LabelGlob::compile(pattern);
  if (glob) {
    const bool matched = glob->matches(label);
    // A pattern with no special characters is the one label it names.
    if (pattern.find_first_of("*?[") == std::string::npos) FUZZ_CHECK(matched == (pattern == label));
    // A star more at the end only ever widens the match.
    const auto wider = LabelGlob::compile(pattern + "*");
    FUZZ_CHECK(wider);
    if (matched) FUZZ_CHECK(wider->matches(label));
  }
  const auto everything = LabelGlob::compile("*");
  FUZZ_CHECK(everything && everything->matches(label));
  return 0;
}
