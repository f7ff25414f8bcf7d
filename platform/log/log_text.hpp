#pragma once
// What of a page's text may reach the log, and in what form: one line, of a
// bounded length, with the shell's secret blotted out and addresses cut to
// origin and path.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tillora::platform::log {

// The longest text a line carries, in bytes, before the "…" that marks the cut.
inline constexpr std::size_t kLongestText = 500;
inline constexpr std::string_view kRedacted = "[invoke key redacted]";

// Each secret in the text, as it is and percent-encoded, replaced by
// kRedacted, which is no shorter than a key: the text never shrinks, so a cut
// made before the redaction lands beyond the one made after.
std::string redact(std::string_view text, const std::vector<std::string>& secrets);

// The text on one line of at most `longest` bytes: line breaks, tabs and
// other control characters (C0, DEL, C1, the Unicode line and paragraph
// separators) and bytes that are no UTF-8 written as escapes, a backslash
// doubled, and a cut that never splits a character or an escape.
std::string one_line(std::string_view text, std::size_t longest = kLongestText);

// An address as a log may show it: scheme, host, port and path, with no
// user name or password, query or fragment. Not an absolute address: the
// scheme alone, or "an unnamed address". Neither escaped nor cut: that is
// one_line's to do.
std::string address_for_log(std::string_view url);
// The text with each address in it ("scheme://...", up to a space or a quote)
// written as address_for_log writes it.
std::string without_queries(std::string_view text);

// The scheme, host and port of the address as address_for_log writes them.
std::string origin_for_log(std::string_view url);

}  // namespace tillora::platform::log
