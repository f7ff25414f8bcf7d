// Page URLs and origins as the permission checks read them, with the URL
// patterns grant tables are written in.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "bridge/permissions/page_origin.hpp"
#include "bridge/permissions/url_pattern.hpp"
#include "platform/url.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace permissions = tillora::bridge::permissions;
namespace platform = tillora::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern_text = input.ConsumeRandomLengthString(256);
  const std::string url_text = input.ConsumeRemainingBytesAsString();

  const auto url = platform::parse_url(url_text);
  if (url) {
    // The forms Url promises: a host already normalised, a port in range.
    FUZZ_CHECK(platform::normalise_host(url->host) == url->host);
    FUZZ_CHECK(!url->port || (*url->port >= 0 && *url->port <= 65535));
    FUZZ_CHECK(url->userinfo || (url->username.empty() && url->password.empty()));
  }
  const std::array<std::string, 1> schemes{"tillora"};
  (void)permissions::is_local_page(url_text, pattern_text, schemes);

  for (const bool grant : {false, true}) {
    const auto pattern = grant ? permissions::UrlPattern::for_grant(pattern_text)
                               : permissions::UrlPattern::parse(pattern_text);
    if (!pattern) continue;
    const bool matched = pattern->matches(std::string_view(url_text));
    // Text that does not parse as a URL matches nothing.
    FUZZ_CHECK(url || !matched);
    if (url) FUZZ_CHECK(pattern->matches(*url) == matched);
  }
  return 0;
}
