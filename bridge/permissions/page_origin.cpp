/*
 * Decides whether a page is local by parsing its URL and trying three grounds in turn, the first
 * hit settling it. The text overload only parses the frontend origin and hands on to the other.
 */
#include "bridge/permissions/page_origin.hpp"

#include <glib.h>

#include <algorithm>

#include "platform/url.hpp"

namespace tillora::bridge::permissions {

bool is_local_page(std::string_view page_url, std::string_view frontend_origin,
                   std::span<const std::string> registered_schemes) {
  auto frontend = platform::parse_url(frontend_origin);
  // An origin that does not parse rules out only the frontend comparison; shell pages and
  // registered schemes still count as local.
  return is_local_page(page_url, frontend ? std::optional<platform::Url>(std::move(*frontend)) : std::nullopt,
                       registered_schemes);
}

bool is_local_page(std::string_view page_url, const std::optional<platform::Url>& frontend,
                   std::span<const std::string> registered_schemes) {
  const auto page = platform::parse_url(page_url);
  if (!page) return false;
  if (page->scheme == kShellPageScheme && page->host == kShellPageHost) return true;
  const bool registered = std::ranges::any_of(registered_schemes, [&](const std::string& scheme) {
    // ASCII case is ignored whatever the locale, and the host plays no part on this ground.
    return g_ascii_strcasecmp(scheme.c_str(), page->scheme.c_str()) == 0;
  });
  if (registered) return true;
  return frontend && page->scheme == frontend->scheme && page->host == frontend->host && page->port == frontend->port;
}

}  // namespace tillora::bridge::permissions
