#pragma once
// The window shell's description of this program, from its configuration.
#include "config/context.hpp"
#include "platform/app_description.hpp"

namespace tillora::lib {

// The windows made at start, each opening its page resolved against the
// frontend address; the identifier, the icon, and the data directory this
// system keeps for the identifier. Fails when a page address does not resolve
// or there is no data directory.
Result<platform::AppDescription> describe_app(const config::Context& context);

}  // namespace tillora::lib
