/*
 * Makes text fit for a log line in steps that callers chain: redact blots out secrets,
 * address_for_log and without_queries shorten addresses, and one_line escapes and cuts. The order
 * matters, since redact finds only unbroken secrets and one_line must come last for its limit to
 * hold. The functions keep no state, and one_line decodes UTF-8 itself, so malformed bytes come
 * out as visible escapes.
 */
#include "platform/log/log_text.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace tillora::platform::log {
namespace {

// Bytes are taken as unsigned, so one from 0x80 up gives two hex digits and fits the four-byte
// buffer: "+" becomes "%2B".
std::string percent_encoded(std::string_view text) {
  // What encodeURIComponent leaves as it is.
  constexpr std::string_view kept = "-_.!~*'()";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        kept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      out += escape;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view secret) {
  // An empty secret would be found at every position and the loop would never end.
  if (secret.empty()) return;
  // The search goes on behind the inserted mark, so a secret that occurs within the mark's own
  // words is not replaced again and again.
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size()))
    text.replace(at, secret.size(), kRedacted);
}

// The length of the UTF-8 sequence at `at`, or 0 when it is none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  // 0xc0 and 0xc1 could only begin overlong forms and 0xf5 upwards only code points past the
  // range, so they count as no lead byte.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                     : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  // A one-byte sequence may be the last of the text; it then stands in for its own second byte,
  // and the tests below, which want a lead of 0xe0 or more, pass it by.
  const auto second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
      (lead == 0xf4 && second > 0x8f))
    return 0;
  return length;
}

// Expects a sequence that sequence_length accepted, and checks nothing itself. For e2 80 a8 the
// parts are 0x2000, 0 and 0x28, which make U+2028.
std::uint32_t code_point(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
    case 3:
      return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3f) << 12 | (byte(2) & 0x3f) << 6 | (byte(3) & 0x3f);
  }
}

std::string escaped(std::uint32_t point, bool raw_byte) {
  switch (point) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  char escape[12];
  if (raw_byte || point < 0x100)
    std::snprintf(escape, sizeof escape, "\\x%02x", point);
  else
    std::snprintf(escape, sizeof escape, "\\u%04x", point);
  return escape;
}

bool needs_escape(std::uint32_t point) {
  return point < 0x20 || point == '\\' || (point >= 0x7f && point <= 0x9f) || point == 0x2028 || point == 0x2029;
}

}  // namespace

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const auto& secret : secrets) {
    replace_all(out, secret);
    // A secret can also stand in an address in its encoded form: "a+b" is sought as "a%2Bb" too.
    // The second search is skipped when encoding changes nothing.
    if (auto encoded = percent_encoded(secret); encoded != secret) replace_all(out, encoded);
  }
  return out;
}

std::string one_line(std::string_view text, std::size_t longest) {
  constexpr std::string_view cut = "…";
  std::string out;
  // Where each character or escape written starts: the cut goes at one.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    const auto length = sequence_length(text, at);
    const auto sequence = text.substr(at, length ? length : 1);
    const auto point = length ? code_point(sequence) : static_cast<unsigned char>(text[at]);
    const std::string piece = !length || needs_escape(point) ? escaped(point, !length) : std::string(sequence);
    // Tested before the piece is added, so a text of exactly `longest` bytes stays whole.
    if (out.size() + piece.size() > longest) {
      // Takes back whole pieces until the three-byte mark fits. With a limit of 5, "abcdef" has
      // "abcde" written when "f" fails, goes back to "ab" and ends as "ab…". A limit below 3
      // leaves an empty text without the mark.
      while (!starts.empty() && out.size() + cut.size() > longest) {
        out.resize(starts.back());
        starts.pop_back();
      }
      if (out.size() + cut.size() <= longest) out += cut;
      return out;
    }
    starts.push_back(out.size());
    out += piece;
    // A malformed sequence advances by one byte only, so a valid character right after the bad
    // byte is still read as one.
    at += sequence.size();
  }
  return out;
}

std::string address_for_log(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "an unnamed address";
    return std::string(url.substr(0, colon + 1));
  }
  auto rest = url.substr(scheme_end + 3);
  // Query and fragment go first, so that a "/" or "@" inside them is not taken for the end of the
  // host or of a user name: "u:p@host/a?b=/c@d" leaves "host/a". The last "@" before the path
  // counts, as a password may hold one.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto authority_end = rest.find('/');
  auto authority = rest.substr(0, authority_end);
  // A user name or password before the host is no business of the log's.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const auto path = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  return std::string(url.substr(0, scheme_end + 3)) + std::string(authority) + std::string(path);
}

std::string without_queries(std::string_view text) {
  constexpr std::string_view ends = " \t\r\n\"'<>()[]{}`";
  std::string out;
  std::size_t done = 0;
  for (auto mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", done)) {
    // The scheme's letters before the mark.
    auto start = mark;
    // Never goes back past `done`, as the text before it is already written and would appear
    // twice.
    while (start > done && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+' ||
                            text[start - 1] == '-' || text[start - 1] == '.'))
      --start;
    auto end = text.find_first_of(ends, mark + 3);
    if (end == std::string_view::npos) end = text.size();
    out += text.substr(done, start - done);
    const auto address = text.substr(start, end - start);
    // A user name and password go, the address's own marks stay ("http://").
    out += start == mark ? std::string(address.substr(0, address.find_first_of("?#"))) : address_for_log(address);
    // Lies at least three bytes past the mark just found, so each round moves forward and the loop
    // ends.
    done = end;
  }
  out += text.substr(done);
  return out;
}

std::string origin_for_log(std::string_view url) {
  const auto address = address_for_log(url);
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string::npos) return address;
  // The search starts behind the scheme's own slashes; an address without a path is returned
  // whole.
  return address.substr(0, address.find('/', scheme_end + 3));
}

}  // namespace tillora::platform::log
