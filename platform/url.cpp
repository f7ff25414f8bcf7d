#include "platform/url.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tillora::platform {
namespace {

constexpr auto npos = std::string_view::npos;

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return out;
}

std::string optional_text(const char* text) { return text ? text : ""; }

// What a browser does to a URL's text before reading it: leading and trailing
// controls and spaces go, and so do tabs and line breaks anywhere.
std::string trimmed(std::string_view text) {
  const auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

bool is_scheme(std::string_view text) {
  return !text.empty() && g_ascii_isalpha(text.front()) && std::ranges::all_of(text, [](unsigned char c) {
           return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.';
         });
}

// A browser's shortest form: the first longest run of two or more zero
// pieces becomes "::", and no piece is written as dotted decimal.
std::string ipv6_text(const in6_addr& address) {
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = address.s6_addr[2 * i] << 8U | address.s6_addr[2 * i + 1];
  std::size_t run_start = 8, run_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t end = i;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - i > run_length) run_start = i, run_length = end - i;
    i = end == i ? i + 1 : end;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == run_start) {
      out += i == 0 ? "::" : ":";
      i += run_length - 1;
      continue;
    }
    char piece[8];
    g_snprintf(piece, sizeof piece, "%x", pieces[i]);
    out += piece;
    if (i != 7) out += ":";
  }
  return out + "]";
}

Result<std::string> ipv6_host(std::string_view bare) {
  if (bare.find('\0') != npos) return fail("the host is not an IPv6 address");
  const std::string text(bare);
  in6_addr address{};
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return fail("the host is not an IPv6 address");
  return ipv6_text(address);
}

// One number of an IPv4 host as browsers read it: decimal, hex after "0x",
// octal after a leading "0".
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = g_ascii_xdigit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > UINT32_MAX) return value;  // too large whatever follows
  }
  return value;
}

std::vector<std::string_view> dot_parts(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == npos ? npos : dot - start));
    if (dot == npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// A host whose last label is a number is an IPv4 address to a browser
// ("127.1", "0x7f.0.0.1", "2130706433" and "127.0.0.1." all name 127.0.0.1).
bool ends_in_a_number(std::string_view host) {
  const auto last = dot_parts(host).back();
  if (!last.empty() && std::ranges::all_of(last, [](unsigned char c) { return g_ascii_isdigit(c); })) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::ranges::all_of(last.substr(2), [](unsigned char c) { return g_ascii_isxdigit(c); });
}

Result<std::string> ipv4_host(std::string_view host) {
  const auto parts = dot_parts(host);
  if (parts.size() > 4) return fail("the host is not an IPv4 address");
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto number = ipv4_number(parts[i]);
    if (!number) return fail("the host is not an IPv4 address");
    const bool last = i + 1 == parts.size();
    const std::uint64_t room = last ? std::uint64_t{1} << (8 * (5 - parts.size())) : 256;
    if (*number >= room) return fail("the host is not an IPv4 address");
    address = last ? address * room + *number : address * 256 + *number;
  }
  return std::to_string(address >> 24U & 255U) + "." + std::to_string(address >> 16U & 255U) + "." +
         std::to_string(address >> 8U & 255U) + "." + std::to_string(address & 255U);
}

// An international name in its ASCII form, mapped as a browser maps it
// (the non-transitional rules: "ß" stays itself, a joiner is kept and then
// judged by its context). Stricter than a browser where the two could differ:
// characters that only the strict rules refuse (those that map to a dot, for
// one) are refused, and so is an underscore, which the strict mapping would
// drop where a browser keeps it.
Result<std::string> international_host(const std::string& host) {
  if (std::ranges::any_of(host, [](unsigned char c) { return c < 0x80 && !g_ascii_isalnum(c) && c != '-' && c != '.'; }))
    return fail("the host is not a domain name");
  char* converted = nullptr;
  const int status = idn2_to_ascii_8z(host.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_USE_STD3_ASCII_RULES);
  std::unique_ptr<char, decltype(&idn2_free)> owned(converted, idn2_free);
  if (status != IDN2_OK || !converted) return fail("the host is not a domain name");
  return std::string(converted);
}

// The host of a special URL as a browser reads it: percent escapes decoded,
// international names in their ASCII form, lower case, numbers as IPv4.
Result<std::string> special_host(std::string_view text) {
  if (text.empty()) return fail("the host is empty");
  if (text.front() == '[') {
    if (text.back() != ']') return fail("the IPv6 host has no closing bracket");
    return ipv6_host(text.substr(1, text.size() - 2));
  }
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && g_ascii_isxdigit(text[at + 1]) && g_ascii_isxdigit(text[at + 2])) {
      decoded += static_cast<char>(g_ascii_xdigit_value(text[at + 1]) * 16 + g_ascii_xdigit_value(text[at + 2]));
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  if (decoded.find('\0') != std::string::npos || !g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr))
    return fail("the host is not a domain name");
  std::string ascii = decoded;
  if (std::ranges::any_of(decoded, [](unsigned char c) { return c >= 0x80; })) {
    auto converted = international_host(decoded);
    if (!converted) return converted;
    ascii = std::move(*converted);
  }
  ascii = lower(ascii);
  if (ascii.empty() || has_forbidden_host_character(ascii)) return fail("the host holds a forbidden character");
  if (ends_in_a_number(ascii)) return ipv4_host(ascii);
  return ascii;
}

Result<std::optional<int>> port_of(std::string_view text) {
  if (text.empty()) return std::optional<int>();
  if (!std::ranges::all_of(text, [](unsigned char c) { return g_ascii_isdigit(c); }))
    return fail("the port is not a number");
  long value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
    if (value > 65535) return fail("the port is above 65535");
  }
  return std::optional<int>(static_cast<int>(value));
}

// Special schemes but file: a browser skips any slashes and backslashes after
// the scheme, reads a backslash as "/" up to the query, and takes the text
// after the last "@" of the authority as host and port.
Result<Url> parse_special(std::string scheme, std::string_view rest) {
  Url url;
  url.scheme = std::move(scheme);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const auto authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  auto authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  if (const auto at = authority.rfind('@'); at != npos) {
    const auto userinfo = authority.substr(0, at);
    url.userinfo = std::string(userinfo);
    const auto colon = userinfo.find(':');
    url.username = std::string(userinfo.substr(0, colon));
    if (colon != npos) url.password = std::string(userinfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  std::size_t port_colon = npos;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == npos) return fail("the IPv6 host has no closing bracket");
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return fail("text follows the IPv6 host");
      port_colon = close + 1;
    }
  } else {
    port_colon = authority.find(':');
  }
  auto host = special_host(authority.substr(0, port_colon));
  if (!host) return fail(host.error());
  url.host = std::move(*host);
  auto port = port_of(port_colon == npos ? std::string_view() : authority.substr(port_colon + 1));
  if (!port) return fail(port.error());
  url.port = *port ? *port : default_port(url.scheme);

  const auto fragment = rest.find('#');
  if (fragment != npos) {
    url.fragment = std::string(rest.substr(fragment + 1));
    rest = rest.substr(0, fragment);
  }
  const auto query = rest.find('?');
  if (query != npos) {
    url.query = std::string(rest.substr(query + 1));
    rest = rest.substr(0, query);
  }
  url.path = std::string(rest);
  std::ranges::replace(url.path, '\\', '/');
  if (url.path.empty()) url.path = "/";
  return url;
}

Result<Url> parse_with_guri(std::string scheme, const std::string& text) {
  GError* raw_error = nullptr;
  // Percent escapes stay as sent: decoding would make "%2F" in a path look
  // like a separator, and would refuse URLs that merely carry "%00".
  g_autoptr(GUri) uri =
      g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD), &raw_error);
  if (!uri) {
    g_autoptr(GError) error = raw_error;
    return fail(error->message);
  }
  Url url;
  url.scheme = std::move(scheme);
  if (const char* userinfo = g_uri_get_userinfo(uri)) {
    url.userinfo = userinfo;
    url.username = optional_text(g_uri_get_user(uri));
    url.password = optional_text(g_uri_get_password(uri));
  }
  const std::string host = optional_text(g_uri_get_host(uri));
  if (host.find(':') != std::string::npos) {
    auto address = ipv6_host(host);
    if (!address) return fail(address.error());
    url.host = std::move(*address);
  } else {
    if (has_forbidden_host_character(host)) return fail("the host holds a forbidden character");
    url.host = lower(host);
  }
  if (const int port = g_uri_get_port(uri); port >= 0) url.port = port;
  url.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) url.query = query;
  if (const char* fragment = g_uri_get_fragment(uri)) url.fragment = fragment;
  return url;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) { return scheme == "file" || default_port(scheme); }

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string normalise_host(std::string_view host) {
  std::string_view bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (bare.find(':') == std::string_view::npos) return lower(host);
  auto address = ipv6_host(bare);
  return address ? *address : "[" + lower(bare) + "]";
}

bool has_forbidden_host_character(std::string_view host) {
  return std::ranges::any_of(host, [](unsigned char c) {
    return c <= 0x20 || c == 0x7F ||
           std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool Url::has_default_port() const { return port && port == default_port(scheme); }

std::string Url::port_text() const {
  if (!port || has_default_port()) return "";
  return std::to_string(*port);
}

namespace {

Result<Url> parse_url_once(std::string_view text) {
  // A NUL would end the text early wherever it is handed on as a C string.
  if (text.find('\0') != npos) return fail("invalid URL: it holds a NUL byte");
  const std::string input = trimmed(text);
  const auto colon = input.find(':');
  if (colon == std::string::npos || !is_scheme(std::string_view(input).substr(0, colon)))
    return fail("invalid URL '" + input + "': it names no scheme");
  auto scheme = lower(std::string_view(input).substr(0, colon));
  auto url = is_special_scheme(scheme) && scheme != "file"
                 ? parse_special(std::move(scheme), std::string_view(input).substr(colon + 1))
                 : parse_with_guri(std::move(scheme), input);
  if (!url) return fail("invalid URL '" + input + "': " + url.error());
  if (url->path.empty() && is_special_scheme(url->scheme)) url->path = "/";
  return url;
}

}  // namespace

// Every call through the bridge parses its Origin header and the address of
// the page that sent it: the same few texts, call after call. The reading is
// a function of the text alone, so the last few are kept, per thread.
Result<Url> parse_url(std::string_view text) {
  constexpr std::size_t kLongestKept = 2048;
  struct Parsed {
    std::string text;
    Result<Url> url;
  };
  thread_local std::array<std::optional<Parsed>, 4> recent;
  thread_local std::size_t next = 0;
  for (const auto& entry : recent)
    if (entry && entry->text == text) return entry->url;
  auto url = parse_url_once(text);
  if (text.size() <= kLongestKept) {
    recent[next].emplace(Parsed{std::string(text), url});
    next = (next + 1) % recent.size();
  }
  return url;
}

}  // namespace tillora::platform
