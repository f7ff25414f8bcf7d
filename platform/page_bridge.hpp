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
  // The URL schemes whose requests it answers and the script-message handler
  // that posted calls reach; the backend registers them with the web engine.
  virtual std::vector<UrlScheme> url_schemes() const { return {}; }
  virtual std::string message_handler() const { return {}; }
};

}  // namespace tillora::platform
