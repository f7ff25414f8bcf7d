#pragma once
// Whether a calling page counts as local (the shell's own pages and the
// hosted application) or remote (any other origin).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/ipc/names.hpp"
#include "platform/url.hpp"

namespace tillora::bridge::permissions {

// The URL scheme and host of the shell's own pages.
inline constexpr std::string_view kShellPageScheme = ipc::shell_scheme;
inline constexpr std::string_view kShellPageHost = "localhost";

// Local when the page is one of the shell's own (kShellPageScheme on
// kShellPageHost), is on a scheme the shell has a handler for, or has the
// same scheme, host and port as the frontend origin (default ports made
// explicit). The URL is parsed, never compared as text, so look-alike hosts,
// credentials and fragments naming the origin do not pass. Remote otherwise,
// and when either URL does not parse.
bool is_local_page(std::string_view page_url, std::string_view frontend_origin,
                   std::span<const std::string> registered_schemes);
// The same, with the frontend origin already parsed (none: it did not parse).
bool is_local_page(std::string_view page_url, const std::optional<platform::Url>& frontend,
                   std::span<const std::string> registered_schemes);

}  // namespace tillora::bridge::permissions
