/*
 * Compiles a label pattern into segments of one-character units, split at the stars, and matches
 * labels against them. Pattern and label go through the same decode, so a unit is compared with
 * one code point, or one invalid byte, at a time. matches only tells whether a segment fits at an
 * offset; placing the segments is left to match_star_segments.
 */
#include "bridge/permissions/label_glob.hpp"

#include <glib.h>

#include "bridge/permissions/star_segments.hpp"

namespace tillora::bridge::permissions {
namespace {

// A byte that does not start a valid UTF-8 sequence (a NUL byte included)
// stands for itself, as a lone surrogate that no valid sequence decodes to,
// so it only ever matches the same byte.
constexpr char32_t kInvalidByteBase = 0xDC00;

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    // -1 marks an invalid sequence and -2 one cut off by the end of the text. Either way one byte
    // is consumed and decoding resumes at the next; a byte 0xFF becomes 0xDCFF.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back(kInvalidByteBase + static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    out.push_back(c);
    // With a null buffer this only returns the length of the encoded character, which is the step
    // to the next one.
    i += static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
  }
  return out;
}

}  // namespace

bool LabelGlob::CharClass::contains(char32_t c) const {
  bool inside = false;
  for (const Range& r : ranges)
    if (r.low <= c && c <= r.high) inside = true;
  // Negation flips the result: for [!a-c], 'b' is inside and so fails, while 'd' is outside and
  // passes.
  return inside != negated;
}

Result<LabelGlob> LabelGlob::compile(std::string_view pattern) {
  LabelGlob glob;
  glob.source_ = std::string(pattern);
  const std::u32string p = decode(pattern);
  auto error = [&](std::string why) { return fail("invalid label pattern '" + glob.source_ + "': " + why); };

  glob.segments_.emplace_back();
  std::size_t i = 0;
  while (i < p.size()) {
    const char32_t c = p[i];
    if (c == U'*') {
      // Repeated stars collapse, but the first star always splits, even after nothing: "a**b"
      // gives the segments "a" and "b", "*a" gives an empty one and "a".
      if (!glob.segments_.back().empty() || glob.segments_.size() == 1) glob.segments_.emplace_back();
      ++i;
    } else if (c == U'?') {
      glob.segments_.back().push_back(Unit{Unit::Kind::any});
      ++i;
    } else if (c == U'[') {
      CharClass cls;
      std::size_t j = i + 1;
      if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
        cls.negated = true;
        ++j;
      }
      const std::size_t body = j;
      while (j < p.size() && (p[j] != U']' || j == body)) {
        const char32_t low = p[j];
        // A hyphen forms a range only when a character other than the closing bracket follows, so
        // "[a-]" holds 'a' and '-'.
        if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
          const char32_t high = p[j + 2];
          if (high < low) return error("reversed range in character class");
          cls.ranges.push_back({low, high});
          j += 3;
        } else {
          cls.ranges.push_back({low, low});
          ++j;
        }
      }
      // "[]" fails here: its bracket counts as a member, so nothing closes the class.
      if (j >= p.size()) return error("unclosed character class");
      glob.classes_.push_back(std::move(cls));
      // An index stays right when classes_ grows, where a pointer to the element could dangle.
      glob.segments_.back().push_back(Unit{Unit::Kind::in_class, 0, glob.classes_.size() - 1});
      i = j + 1;
    } else {
      glob.segments_.back().push_back(Unit{Unit::Kind::literal, c});
      ++i;
    }
  }
  return glob;
}

bool LabelGlob::unit_matches(const Unit& unit, char32_t c) const {
  switch (unit.kind) {
    case Unit::Kind::literal:
      return unit.literal == c;
    case Unit::Kind::any:
      return true;
    case Unit::Kind::in_class:
      return classes_[unit.class_index].contains(c);
  }
  return false;
}

bool LabelGlob::matches(std::string_view label) const {
  const std::u32string text = decode(label);
  // There is no bounds check here, so the offset plus the segment's length must not exceed the
  // text's size.
  auto fits = [&](const Segment& segment, std::size_t offset) {
    for (std::size_t k = 0; k < segment.size(); ++k)
      if (!unit_matches(segment[k], text[offset + k])) return false;
    return true;
  };
  return match_star_segments(segments_, text.size(), fits);
}

}  // namespace tillora::bridge::permissions
