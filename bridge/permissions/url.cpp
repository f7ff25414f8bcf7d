/*
 * Turns URL text into the parts that patterns are matched against, each in one fixed spelling.
 * GLib does the splitting; parse_url then lower-cases the scheme, rewrites the host through
 * normalise_host and fills in the scheme's default port. IPv6 hosts and default ports in patterns
 * go through the same helpers, so both sides of a comparison are spelled alike.
 */
#include "bridge/permissions/url.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <glib.h>

#include <algorithm>

namespace tillora::bridge::permissions {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return out;
}

std::string optional_text(const char* text) { return text ? text : ""; }

}  // namespace

bool is_special_scheme(std::string_view scheme) { return scheme == "file" || default_port(scheme); }

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Accepts an IPv6 address with or without brackets and returns it bracketed in its shortest form:
// "0:0:0:0:0:0:0:1" and "[::1]" both give "[::1]". A colon is what marks an address; one that does
// not parse is only lower-cased.
std::string normalise_host(std::string_view host) {
  std::string_view bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (bare.find(':') == std::string_view::npos) return lower(host);
  const std::string text(bare);
  in6_addr address{};
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return "[" + lower(bare) + "]";
  char shortest[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &address, shortest, sizeof shortest);
  return "[" + lower(shortest) + "]";
}

bool has_forbidden_host_character(std::string_view host) {
  return std::ranges::any_of(host, [](unsigned char c) {
    return c <= 0x20 || c == 0x7F ||
           std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// The test for a set port matters: a scheme without a default yields nullopt, and two empty
// optionals compare equal.
bool Url::has_default_port() const { return port && port == default_port(scheme); }

std::string Url::port_text() const {
  if (!port || has_default_port()) return "";
  return std::to_string(*port);
}

Result<Url> parse_url(std::string_view text) {
  const std::string owned(text);
  GError* raw_error = nullptr;
  // Percent escapes stay as sent: decoding would make "%2F" in a path look
  // like a separator, and would refuse URLs that merely carry "%00".
  g_autoptr(GUri) uri =
      g_uri_parse(owned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD), &raw_error);
  if (!uri) {
    g_autoptr(GError) error = raw_error;
    return fail("invalid URL '" + owned + "': " + error->message);
  }
  Url url;
  url.scheme = lower(g_uri_get_scheme(uri));
  if (const char* userinfo = g_uri_get_userinfo(uri)) {
    url.userinfo = userinfo;
    url.username = optional_text(g_uri_get_user(uri));
    url.password = optional_text(g_uri_get_password(uri));
  }
  const std::string host = optional_text(g_uri_get_host(uri));
  // The forbidden set contains ":", so an IPv6 host is exempted from a test it could never pass.
  if (host.find(':') == std::string::npos && has_forbidden_host_character(host))
    return fail("invalid URL '" + owned + "': the host holds a forbidden character");
  url.host = normalise_host(host);
  // GLib reports -1 for a port left out.
  if (const int port = g_uri_get_port(uri); port >= 0)
    url.port = port;
  else
    url.port = default_port(url.scheme);
  url.path = g_uri_get_path(uri);
  if (url.path.empty() && is_special_scheme(url.scheme)) url.path = "/";
  if (const char* query = g_uri_get_query(uri)) url.query = query;
  if (const char* fragment = g_uri_get_fragment(uri)) url.fragment = fragment;
  return url;
}

}  // namespace tillora::bridge::permissions
