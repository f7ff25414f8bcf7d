#pragma once
// Origins as a browser serialises them, and the rules built on them that keep
// the page scripts to the hosted application.
#include <optional>
#include <string>
#include <string_view>

namespace tillora::platform {

// "scheme://host[:port]" of an http or https URL, as `location.origin` reads
// it: scheme and host in lower case, the scheme's default port left out.
// None for other schemes and for text that is not an absolute URL.
std::optional<std::string> web_origin(std::string_view url);

// The web engine's user-script pattern for an origin's pages. Its patterns
// match scheme and host only (one naming a port matches nothing at all), so
// the pattern lets in every port of the host; guard_page_script adds the
// port check.
std::string user_script_pattern(std::string_view origin);

// The script, run only when the page's origin is `origin`. It reads
// location.origin, which page script cannot replace and which no page script
// has had a chance to touch at document start.
std::string guard_page_script(std::string_view script, std::string_view origin);

// URLs the web view never opens in any frame: files and other resources of
// the machine rather than of the web.
bool is_local_url(std::string_view url);

}  // namespace tillora::platform
