#pragma once
// Absolute URLs read as a browser reads them, into the normalised parts that
// the permission checks and the web view's origin rules compare: scheme and
// host in lower case, IPv6 hosts in their shortest form within brackets, the
// port made explicit from the scheme's default.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tillora::platform {

struct Url {
  std::string scheme;
  // Present whenever the URL carries a userinfo part, even an empty one
  // ("https://@host/"); username and password are then its two halves.
  std::optional<std::string> userinfo;
  std::string username;
  std::string password;
  std::string host;
  // The port given, else the scheme's default; none for a scheme without one.
  std::optional<int> port;
  // Path, query and fragment exactly as the URL carries them (percent
  // escapes kept). An empty path of a special scheme reads "/".
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_default_port() const;
  // The port as an origin spells it: empty for the scheme's default.
  std::string port_text() const;
};

// Refuses hosts holding a space, a control character or one of the
// characters no host name may carry.
Result<Url> parse_url(std::string_view text);

// The schemes URLs treat specially: ftp, file, http, https, ws, wss.
// `scheme` must be in lower case.
bool is_special_scheme(std::string_view scheme);

// 80 for http and ws, 443 for https and wss, 21 for ftp; none otherwise.
// `scheme` must be in lower case.
std::optional<int> default_port(std::string_view scheme);

// Whether a host name (not an IPv6 address) holds a character that no host
// may carry: controls, space and # % / : < > ? @ [ \ ] ^ |.
bool has_forbidden_host_character(std::string_view host);

// A host name in the form Url::host holds: lower case, and for an IPv6
// address (with or without brackets) the shortest form within brackets.
std::string normalise_host(std::string_view host);

}  // namespace tillora::platform
