/*
 * Decides which origin the application is loaded from: the one read from a file, or the built-in
 * one if there is no text to read. hosted_origin reads the file and passes its text to
 * origin_from_text, which checks shape, port, host and scheme in turn and returns a bare origin. A
 * file that cannot be read or understood is an error, and the built-in origin is not used in its
 * place.
 */
#include "config/origin_file.hpp"

#include "os/os.hpp"
#include "platform/url.hpp"
#include "platform/web_origin.hpp"

namespace tillora::config {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";
constexpr std::string_view kShape = "write it as https://host or https://host:port";

// The text as it may go into a line on a terminal.
std::string quoted(std::string_view text) {
  std::string shown = "'";
  for (char c : text) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return shown + "'";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds "A" to "Z" onto "a" to "z", so one range test covers both cases.
bool is_ascii_alnum(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool is_hex_digit(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Labels of letters, digits and hyphens, joined by single dots.
bool is_host_name(std::string_view host) {
  // Counts the characters since the last dot, so "a..b", ".a", "a." and the empty host are
  // refused.
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (is_ascii_alnum(c) || c == '-') {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

// Checks the characters only; origin_from_text also needs web_origin to accept the address.
bool is_bracketed_address(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2))
    if (!is_hex_digit(c) && c != ':' && c != '.') return false;
  return true;
}

// The browser reads a host whose last label is a number as an IPv4 address,
// and writes it as four decimal parts up to 255 without leading zeros; any
// other such host would fail only once the window loads it.
bool is_number_label(std::string_view label) {
  // "0x" with nothing after it counts as a number too.
  if (label.starts_with("0x") || label.starts_with("0X")) {
    for (char c : label.substr(2))
      if (!is_hex_digit(c)) return false;
    return true;
  }
  for (char c : label)
    if (!is_digit(c)) return false;
  return true;
}

bool is_ipv4_part(std::string_view part) {
  // "0" passes and "01" does not. At most three digits are read, so the value cannot overflow.
  if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
  unsigned value = 0;
  for (char c : part) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 255;
}

bool is_ipv4_or_ends_in_no_number(std::string_view host) {
  if (!is_number_label(host.substr(host.rfind('.') + 1))) return true;
  for (int part = 0; part < 4; ++part) {
    const auto dot = host.find('.');
    if ((part < 3) == (dot == std::string_view::npos) || !is_ipv4_part(host.substr(0, dot))) return false;
    host = part < 3 ? host.substr(dot + 1) : std::string_view();
  }
  return true;
}

// A leading zero would make the text differ from the origin the browser
// reports, which the page scripts' guard compares against.
bool is_port(std::string_view port) {
  // Refusing a leading zero also refuses port 0, and five digits cannot overflow the sum.
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  unsigned value = 0;
  for (char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

}  // namespace

std::string HostedOrigin::described() const {
  return origin + (file.empty() ? " (built in)" : " (from " + file + ")");
}

Result<std::string> origin_from_text(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return fail("it is empty");
  text = text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
  if (text.find_first_of("\r\n") != std::string_view::npos) return fail("it holds more than one line");
  // Taken before the trailing slashes go, so a message shows them as written.
  const std::string shown = quoted(text);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);

  bool https = text.starts_with("https://");
  if (!https && !text.starts_with("http://"))
    return fail(shown + " is not an https origin (plain http is only for 127.0.0.1, localhost and [::1])");
  std::string_view authority = text.substr(https ? 8 : 7);
  if (authority.empty()) return fail(shown + " has no valid host name or address");
  // The trailing slashes are gone by now, so a slash found here begins a path.
  if (authority.find_first_of("/?#") != std::string_view::npos)
    return fail(shown + " is more than an origin: it has a path, query or fragment; " + std::string(kShape));
  if (authority.find('@') != std::string_view::npos)
    return fail(shown + " carries user information; " + std::string(kShape));

  // For "[::1]:8443" the search finds the bracket and steps past it, giving host "[::1]" and port
  // ":8443"; a plain host ends at its first colon. The port keeps its colon, so "host:" is refused
  // and not read as having no port.
  std::size_t host_end = authority.front() == '[' ? authority.find(']') : authority.find(':');
  if (authority.front() == '[' && host_end != std::string_view::npos) ++host_end;
  std::string_view host = authority.substr(0, host_end);
  std::string_view port = host_end == std::string_view::npos ? std::string_view() : authority.substr(host_end);
  if (!port.empty() && (port.front() != ':' || !is_port(port.substr(1))))
    return fail(shown + " has a port that is not a number from 1 to 65535");
  if (is_host_name(host) && !is_ipv4_or_ends_in_no_number(host))
    return fail(shown + " has a host ending in a number that is no IPv4 address a.b.c.d");
  auto origin = (is_host_name(host) || is_bracketed_address(host)) ? platform::web_origin(text) : std::nullopt;
  if (!origin) return fail(shown + " has no valid host name or address");
  if (!https) {
    // Normalised so that "LOCALHOST" and "[0:0:0:0:0:0:0:1]" are recognised as loopback too.
    const auto normal = platform::normalise_host(host);
    if (normal != "127.0.0.1" && normal != "localhost" && normal != "[::1]")
      return fail(shown + " is plain http on a host that is not loopback: only https is allowed there");
  }
  return *origin;
}

Result<HostedOrigin> hosted_origin(const std::string& path, std::string_view built_in) {
  auto refused = [&path](const std::string& reason) {
    return fail("refused " + path + ": " + reason + "; the till does not start until the file is put right or removed");
  };
  auto text = os::read_root_file(path, kOriginFileMaxBytes);
  if (!text) return refused(text.error());
  // Success without a text selects the built-in origin; a text that is there but blank goes on to
  // origin_from_text and is refused.
  if (!*text) return HostedOrigin{std::string(built_in), {}};
  auto origin = origin_from_text(**text);
  if (!origin) return refused(origin.error());
  return HostedOrigin{std::move(*origin), path};
}

}  // namespace tillora::config
