#include "platform/menu.hpp"

namespace tillora::platform {

std::string display_text(std::string_view defined) {
  std::string shown;
  shown.reserve(defined.size());
  for (std::size_t i = 0; i < defined.size(); ++i) {
    if (defined[i] == '&') {
      // The marker goes; the character it marks stays, even another "&".
      if (++i == defined.size()) break;
    }
    shown += defined[i];
  }
  return shown;
}

}  // namespace tillora::platform
