#pragma once
// The least a scheme handler can do with a request: hand its body back. The
// bridge's own handling is measured as a multiple of this.
#include "platform/web_types.hpp"

namespace tillora::bench {

platform::SchemeResponse scheme_echo(const platform::SchemeRequest& request);

}  // namespace tillora::bench
