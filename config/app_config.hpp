#pragma once
// The compiled-in description of the application: names, the one window, the
// hosted application's address and the security settings.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/semver.hpp"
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

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  enum class Pattern { direct, isolation } pattern = Pattern::direct;
  bool global_script_interface = false;
  bool local_file_serving = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_url;     // origin with path "/"
  std::string development_url;  // kept, never loaded by this build
  std::vector<WindowConfig> windows;
  SecuritySettings security;
  std::vector<std::string> bundle_icons;
  std::map<std::string, std::string> extension_settings;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace tillora::config
