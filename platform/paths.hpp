#pragma once
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tillora::platform {

// $HOME when set and not empty, else the user database.
Result<std::string> home_directory();
// The per-user application-data directory named after the identifier:
// $XDG_DATA_HOME/<id> when that is absolute, else <home>/.local/share/<id>.
Result<std::string> app_data_directory(std::string_view identifier);

}  // namespace tillora::platform
