#pragma once
// The running application's name in the About, Hide and Quit items.
#include <optional>
#include <string>
#include <string_view>

namespace tillora::shell::menu {

// "<word> <name>" with the name's "&" doubled so that it survives marker
// removal; the bare word when the name is absent or only white space.
std::string with_application_name(std::string_view word, std::optional<std::string_view> name);

// The name the running application goes by. On this build that is GLib's
// application name, which start-up sets to the product name.
std::optional<std::string> running_application_name();

}  // namespace tillora::shell::menu
