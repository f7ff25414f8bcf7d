#pragma once
// The program's menu bar: six menus of standard items, as on macOS.
#include <optional>
#include <string_view>

#include "config/app_config.hpp"
#include "platform/menu.hpp"

namespace tillora::shell::menu {

// The application, File, Edit, View, Window and Help menus. `running_name`
// is the running application's name (see running_application_name()).
platform::MenuBar application_menu_bar(const config::AppConfig& config, std::optional<std::string_view> running_name);

}  // namespace tillora::shell::menu
