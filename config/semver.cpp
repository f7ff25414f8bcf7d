/*
 * Parses a version strictly by cutting it from the right: build metadata first, then the
 * pre-release, then the three numbers. Each part is checked as it is cut off, and the first bad
 * one ends the parse with an error.
 */
#include "config/semver.hpp"

#include <charconv>

namespace tillora::config {
namespace {

// Digits only and not empty, so a sign or a space never reaches from_chars.
bool is_numeric(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// `what` only names the part in messages. "0" passes, "01" does not.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (!is_numeric(part)) return fail("invalid " + std::string(what) + " version: '" + std::string(part) + "'");
  if (part.size() > 1 && part.front() == '0')
    return fail("invalid leading zero in " + std::string(what) + " version");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The text is known to be all digits, so this can only be overflow, as with
  // 18446744073709551616.
  if (ec != std::errc{} || end != part.data() + part.size())
    return fail(std::string(what) + " version is too large");
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view s, bool forbid_numeric_leading_zero) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    auto ident = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (ident.empty()) return false;
    for (char c : ident) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    // In a pre-release "rc.01" is refused while "0" and "01a" pass; build metadata may hold "001".
    if (forbid_numeric_leading_zero && is_numeric(ident) && ident.size() > 1 && ident.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot the next identifier is empty, which the next round refuses.
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // Cut before the dash is looked for, since build metadata may hold dashes: "1.2.3+a-b" has no
  // pre-release.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return fail("invalid build metadata in '" + std::string(text) + "'");
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return fail("invalid pre-release in '" + std::string(text) + "'");
    v.pre_release = std::string(pre);
    text = text.substr(0, dash);
  }
  auto d1 = text.find('.');
  // Without the test, npos + 1 would wrap to 0 and restart the search.
  auto d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos)
    return fail("expected MAJOR.MINOR.PATCH, got '" + std::string(text) + "'");
  auto major = parse_number(text.substr(0, d1), "major");
  if (!major) return fail(major.error());
  auto minor = parse_number(text.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return fail(minor.error());
  auto patch = parse_number(text.substr(d2 + 1), "patch");
  if (!patch) return fail(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace tillora::config
