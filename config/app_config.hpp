#pragma once
// The compiled-in description of the application: names, the one window, the
// hosted application's address and the security settings.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/semver.hpp"
#include "platform/geometry.hpp"

namespace tillora::config {

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title;
  platform::LogicalSize size{800, 600};
  std::optional<platform::LogicalSize> min_size;
  std::optional<platform::LogicalSize> max_size;
  std::optional<double> x, y;
  bool center = false;
  std::optional<platform::Rgba> background;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, focusable = true;
  bool decorations = true, shadow = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false;
  bool accept_first_mouse = false;
  bool drag_drop = true;
  bool zoom_hotkeys = false;
  bool incognito = false;
  bool javascript = true;
  bool link_previews = true;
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
