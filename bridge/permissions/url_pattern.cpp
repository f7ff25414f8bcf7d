/*
 * Compiles URL pattern text into lists of literal segments and tests parsed URLs against them.
 * parse and for_grant cut the text with split, then hand the pieces to compile, which checks and
 * canonicalises them before cutting each at its unescaped stars. Escapes stay in the text until
 * that last cut, so the search helpers step over escaped characters, and the syntax check has to
 * come first because the cut reads the character after a backslash unconditionally.
 */
#include "bridge/permissions/url_pattern.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "bridge/permissions/star_segments.hpp"

namespace tillora::bridge::permissions {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kAnything = "*";

// Counts the backslashes directly before i: an odd number means the last one escapes text[i]. In
// "\\*" the two backslashes pair up, so the star stays a wildcard.
bool escaped_at(std::string_view text, std::size_t i) {
  std::size_t backslashes = 0;
  while (i > backslashes && text[i - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The first character of `stops` at or after `from` that no "\" escapes.
std::size_t find_unescaped(std::string_view text, std::size_t from, std::string_view stops) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (stops.find(text[i]) != npos) {
      return i;
    }
  }
  return npos;
}

// Scans from the front although the last hit is wanted, because whether a character is escaped
// depends on the backslashes before it.
std::size_t rfind_unescaped(std::string_view text, char stop) {
  std::size_t found = npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == stop)
      found = i;
  }
  return found;
}

bool has_wildcard(std::string_view text) { return find_unescaped(text, 0, "*") != npos; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return out;
}

// Keeps only a view of the pattern text, so it must not outlive that text.
class PatternError {
 public:
  explicit PatternError(std::string_view source) : source_(source) {}
  std::unexpected<std::string> operator()(std::string_view why) const {
    return fail("invalid URL pattern '" + std::string(source_) + "': " + std::string(why));
  }

 private:
  std::string_view source_;
};

// The constructor string cut into its components, before canonicalisation.
// Components left out are "*"; the rest follow the standard's constructor
// string parser: a host implies an empty port, and a search or hash after an
// empty path gives the path "/" for special schemes.
Result<UrlPatternComponents> split(std::string_view text, const PatternError& error) {
  const std::size_t colon = find_unescaped(text, 0, ":/?#");
  if (colon == npos || colon == 0 || text[colon] != ':') return error("it names no protocol");
  UrlPatternComponents c{.protocol = lower(text.substr(0, colon)),
                         .username = std::string(kAnything),
                         .password = std::string(kAnything),
                         .hostname = "",
                         .port = "",
                         .pathname = std::string(kAnything),
                         .search = std::string(kAnything),
                         .hash = std::string(kAnything)};
  std::size_t pos = colon + 1;
  if (text.substr(pos).starts_with("//")) {
    pos += 2;
    const std::size_t end = std::min(find_unescaped(text, pos, "/?#"), text.size());
    std::string_view authority = text.substr(pos, end - pos);
    // The last "@" ends the user information, so an earlier one belongs to the username or
    // password. "user@host" sets the username and leaves the password as "*".
    if (const std::size_t at = rfind_unescaped(authority, '@'); at != npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const std::size_t sep = find_unescaped(userinfo, 0, ":");
      c.username = std::string(userinfo.substr(0, sep));
      if (sep != npos) c.password = std::string(userinfo.substr(sep + 1));
      authority = authority.substr(at + 1);
    }
    std::size_t port_sep = npos;
    // The colons inside an IPv6 address are no port separator, so a port is looked for only after
    // the closing bracket.
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == npos) return error("an IPv6 host has no closing bracket");
      if (close + 1 < authority.size() && authority[close + 1] != ':') return error("text follows the IPv6 host");
      if (close + 1 < authority.size()) port_sep = close + 1;
    } else {
      port_sep = find_unescaped(authority, 0, ":");
    }
    c.hostname = std::string(authority.substr(0, port_sep));
    if (port_sep != npos) c.port = std::string(authority.substr(port_sep + 1));
    pos = end;
  }
  const std::size_t path_end = std::min(find_unescaped(text, pos, "?#"), text.size());
  if (path_end > pos)
    c.pathname = std::string(text.substr(pos, path_end - pos));
  else if (path_end < text.size())
    c.pathname = platform::is_special_scheme(c.protocol) ? "/" : "";
  if (path_end == text.size()) return c;
  std::size_t hash_start = path_end;
  if (text[path_end] == '?') {
    // In the pattern syntax "*?" is a modifier, not a wildcard followed by a search, so
    // "/items*?x" is refused; "/items\*?x" has a literal star and passes.
    if (path_end > 0 && text[path_end - 1] == '*' && !escaped_at(text, path_end - 1))
      return error("modifiers such as \"*?\" are not supported");
    hash_start = std::min(find_unescaped(text, path_end + 1, "#"), text.size());
    c.search = std::string(text.substr(path_end + 1, hash_start - path_end - 1));
  } else {
    // A "#" straight after the path says there is no search, so it becomes empty instead of "*";
    // for_grant widens it again.
    c.search = "";
  }
  if (hash_start < text.size()) c.hash = std::string(text.substr(hash_start + 1));
  return c;
}

// Refuses unescaped group and modifier characters, and also ":", so a literal colon in a path has
// to be written "\:". Refusing a lone trailing backslash is what keeps the segment cut in compile
// within the text.
Result<void> check_syntax(std::string_view name, std::string_view text, const PatternError& error) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      if (++i == text.size()) return error("the " + std::string(name) + " ends in a lone \"\\\"");
    } else if (std::string_view("(){}+:?").find(text[i]) != npos) {
      return error("unsupported pattern syntax '" + std::string(1, text[i]) + "' in the " + std::string(name));
    }
  }
  return {};
}

Result<void> canonicalise_protocol(std::string& protocol, const PatternError& error) {
  if (auto ok = check_syntax("protocol", protocol, error); !ok) return ok;
  if (has_wildcard(protocol)) return {};
  // front() is valid because split refuses an empty protocol.
  const bool valid = g_ascii_isalpha(protocol.front()) && std::ranges::all_of(protocol, [](unsigned char ch) {
                       return g_ascii_isalnum(ch) || ch == '+' || ch == '-' || ch == '.';
                     });
  if (!valid) return error("the protocol is not a valid scheme");
  return {};
}

Result<void> canonicalise_hostname(std::string& hostname, const PatternError& error) {
  // Handled before check_syntax, which would refuse the colons. split guarantees the closing
  // bracket, so one character can be cut off each end, and a star inside the brackets fails
  // inet_pton.
  if (hostname.starts_with('[')) {
    const std::string bare = hostname.substr(1, hostname.size() - 2);
    in6_addr address{};
    if (inet_pton(AF_INET6, bare.c_str(), &address) != 1) return error("the IPv6 host is not an IPv6 address");
    hostname = platform::normalise_host(hostname);
    return {};
  }
  if (auto ok = check_syntax("hostname", hostname, error); !ok) return ok;
  hostname = lower(hostname);
  if (has_wildcard(hostname)) return {};
  if (platform::has_forbidden_host_character(hostname)) return error("the hostname holds a forbidden character");
  return {};
}

// With protocol "https", "443" becomes "", "08443" becomes "8443", and "80x" is refused because
// from_chars stops before the end. The empty form is what Url::port_text gives for a default port,
// so the two meet as equal text.
Result<void> canonicalise_port(std::string& port, std::string_view protocol, const PatternError& error) {
  if (port.empty() || port == kAnything) return {};
  int value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (ec != std::errc{} || end != port.data() + port.size() || port.front() == '-' || value > 65535)
    return error("the port is neither a number up to 65535 nor \"*\"");
  port = value == platform::default_port(protocol) ? "" : std::to_string(value);
  return {};
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  auto components = split(text, PatternError(text));
  if (!components) return fail(components.error());
  return compile(std::move(*components), text);
}

Result<UrlPattern> UrlPattern::for_grant(std::string_view origin) {
  auto components = split(origin, PatternError(origin));
  if (!components) return fail(components.error());
  if (components->pathname.empty() || components->pathname == "/") components->pathname = kAnything;
  if (components->search.empty()) components->search = kAnything;
  if (components->hash.empty()) components->hash = kAnything;
  return compile(std::move(*components), origin);
}

Result<UrlPattern> UrlPattern::compile(UrlPatternComponents c, std::string_view source) {
  const PatternError error(source);
  if (auto ok = canonicalise_protocol(c.protocol, error); !ok) return fail(ok.error());
  if (auto ok = canonicalise_hostname(c.hostname, error); !ok) return fail(ok.error());
  if (auto ok = canonicalise_port(c.port, c.protocol, error); !ok) return fail(ok.error());
  for (const auto& [name, text] :
       {std::pair{"username", &c.username}, std::pair{"password", &c.password}, std::pair{"pathname", &c.pathname},
        std::pair{"search", &c.search}, std::pair{"hash", &c.hash}})
    if (auto ok = check_syntax(name, *text, error); !ok) return fail(ok.error());

  // Starts with one segment and opens another at each wildcard, so the list is never empty, as
  // match_star_segments requires. "/a*b" gives "/a" and "b", "*" gives two empty segments, "\*"
  // gives the single literal "*", and an empty text gives one empty segment that matches only
  // empty text.
  auto segments = [](std::string_view text) {
    Component out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\')
        out.back().push_back(text[++i]);
      else if (text[i] == '*')
        out.emplace_back();
      else
        out.back().push_back(text[i]);
    }
    return out;
  };
  UrlPattern pattern;
  pattern.protocol_ = segments(c.protocol);
  pattern.username_ = segments(c.username);
  pattern.password_ = segments(c.password);
  // A canonical IPv6 host holds neither escapes nor wildcards, so it is one literal segment.
  pattern.hostname_ = c.hostname.starts_with('[') ? Component{c.hostname} : segments(c.hostname);
  pattern.port_ = segments(c.port);
  pattern.pathname_ = segments(c.pathname);
  pattern.search_ = segments(c.search);
  pattern.hash_ = segments(c.hash);
  pattern.components_ = std::move(c);
  return pattern;
}

// match_star_segments only asks about offsets where the segment fits in the text, so compare never
// starts past the end and throws.
bool UrlPattern::component_matches(const Component& component, std::string_view text) {
  return match_star_segments(component, text.size(), [&](const std::string& segment, std::size_t offset) {
    return text.compare(offset, segment.size(), segment) == 0;
  });
}

// All eight components have to match. An absent query or fragment counts as empty, so it meets a
// pattern of "" or "*".
bool UrlPattern::matches(const platform::Url& url) const {
  return component_matches(protocol_, url.scheme) && component_matches(username_, url.username) &&
         component_matches(password_, url.password) && component_matches(hostname_, url.host) &&
         component_matches(port_, url.port_text()) && component_matches(pathname_, url.path) &&
         component_matches(search_, url.query.value_or("")) && component_matches(hash_, url.fragment.value_or(""));
}

bool UrlPattern::matches(std::string_view url) const {
  const auto parsed = platform::parse_url(url);
  return parsed && matches(*parsed);
}

}  // namespace tillora::bridge::permissions
