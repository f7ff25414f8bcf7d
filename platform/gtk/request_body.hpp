#pragma once
// Reading the body of a request on one of the shell's schemes.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.hpp"

namespace tillora::platform::gtk {

// Main thread. The body, read in place, or an error: when it is longer than
// `limit` (no more than limit + 1 bytes are ever buffered), when reading it
// fails part way, and when the engine cannot hand it over at all (a Blob, or
// a FormData holding one) instead of ending the process.
Result<std::vector<std::uint8_t>> read_request_body(WebKitURISchemeRequest* request, std::size_t limit);

}  // namespace tillora::platform::gtk
