#pragma once
// The compiled-in description of the application: names, the one window and
// the hosted application's address.
#include <string>
#include <vector>

#include "platform/window_spec.hpp"

namespace tillora::config {

// A window of the configuration: how it looks and behaves is the shell's own
// description of a window, which every backend honours in full; the
// configuration adds whether it is made at start and the page it opens, which
// may be relative to the frontend address. A setting no backend carries out
// has no place here.
struct WindowConfig : platform::WindowOptions {
  bool create = true;
  std::string url = "index.html";
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_url;  // origin with path "/"
  std::vector<WindowConfig> windows;
};

}  // namespace tillora::config
