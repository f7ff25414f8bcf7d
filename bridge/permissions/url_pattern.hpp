#pragma once
// URL patterns in the syntax of the WHATWG URL Pattern Standard, read from a
// constructor string such as "https://app.example/*". The subset supported is
// what grant tables need: literal text, "\" escapes and the "*" wildcard in
// every component. Named groups, regular-expression groups, "{...}" groups and
// modifiers are refused as unsupported rather than read differently.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/url.hpp"

namespace tillora::bridge::permissions {

// The pattern text of each component, in canonical form: protocol and
// hostname in lower case, the protocol's default port as the empty port.
struct UrlPatternComponents {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
  bool operator==(const UrlPatternComponents&) const = default;
};

class UrlPattern {
 public:
  // Components the text leaves out match anything, except that a pattern
  // naming a host stands for that host's default port when it names none.
  static Result<UrlPattern> parse(std::string_view text);

  // The reading grant tables use for a remote origin: on top of parse(), an
  // empty pathname or "/" and an empty search or hash become "*", so the
  // pattern covers every page of the origin.
  static Result<UrlPattern> for_grant(std::string_view origin);

  const UrlPatternComponents& components() const { return components_; }

  bool matches(const platform::Url& url) const;
  // An unparsable URL matches nothing.
  bool matches(std::string_view url) const;

 private:
  // A component's pattern split at its wildcards, escapes resolved.
  using Component = std::vector<std::string>;

  static Result<UrlPattern> compile(UrlPatternComponents components, std::string_view source);
  static bool component_matches(const Component& component, std::string_view text);

  UrlPatternComponents components_;
  Component protocol_, username_, password_, hostname_, port_, pathname_, search_, hash_;
};

}  // namespace tillora::bridge::permissions
