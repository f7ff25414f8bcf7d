#pragma once
// Origins as a browser serialises them, and the rules built on them that keep
// the page scripts and the top frame to the hosted application.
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

// What a navigation of the top frame may do. Away from a hosted page to
// another origin it needs the user (`trusted`: a gesture, a reload, back or
// forward) or the hosted page as its referrer: a page may drop its referrer
// but cannot name another page's, so a foreign frame cannot pass as the
// hosted page.
enum class TopNavigation { allowed, refused_scheme, refused_no_gesture };
TopNavigation judge_top_navigation(std::string_view home_origin, std::string_view current_url,
                                   std::string_view target_url, bool trusted, std::string_view referrer);

}  // namespace tillora::platform
