#pragma once
// The command name a request addresses: the path of ipc://localhost/<name>.
#include <string>
#include <string_view>

namespace tillora::bridge::ipc {

// The URI's path without its leading "/", percent-decoded; byte sequences that
// are not UTF-8 become U+FFFD.
std::string command_from_uri(std::string_view uri);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tillora::bridge::ipc
