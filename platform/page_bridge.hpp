#pragma once
// The native side of the command bridge as the application object sees it:
// it receives what pages send and supplies the scripts every page gets.
#include <string>
#include <vector>

#include "platform/web_types.hpp"

namespace tillora::platform {

class PageBridge : public WebEventSink {
 public:
  // Scripts added at document start, top frame only, in this order.
  virtual std::vector<std::string> page_scripts() const = 0;
};

}  // namespace tillora::platform
