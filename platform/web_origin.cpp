#include "platform/web_origin.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/url.hpp"

namespace tillora::platform {
namespace {

std::optional<std::string> scheme_of(std::string_view url) {
  const std::string owned(url);
  g_autofree char* scheme = g_uri_parse_scheme(owned.c_str());
  if (!scheme) return std::nullopt;
  g_autofree char* lower = g_ascii_strdown(scheme, -1);
  return std::string(lower);
}

}  // namespace

std::optional<std::string> web_origin(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) return std::nullopt;
  std::string origin = parsed->scheme + "://" + parsed->host;
  if (!parsed->has_default_port()) origin += ":" + parsed->port_text();
  return origin;
}

std::string user_script_pattern(std::string_view origin) {
  auto scheme_end = origin.find("://");
  auto host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  auto host_end = origin.find(':', origin[host_start] == '[' ? origin.find(']', host_start) : host_start);
  return std::string(origin.substr(0, host_end)) + "/*";
}

std::string guard_page_script(std::string_view script, std::string_view origin) {
  // A block rather than a function keeps the script's own top-level scope;
  // the line break ends a trailing line comment of the script.
  return "if (location.origin === " + nlohmann::json(std::string(origin)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ") {\n" + std::string(script) +
         "\n}\n";
}

bool is_local_url(std::string_view url) {
  const auto scheme = scheme_of(url);
  // What does not even parse as a URL is nothing the web view should open.
  if (!scheme) return true;
  return *scheme == "file" || *scheme == "resource";
}

}  // namespace tillora::platform
