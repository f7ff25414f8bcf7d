#pragma once
// Reading a Content-Type value as a media type.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tillora::bridge::ipc {

// The media type's essence, "type/subtype" in lower case, with its parameters
// checked and dropped. Fails when the value is not a media type.
Result<std::string> media_type_essence(std::string_view value);

}  // namespace tillora::bridge::ipc
