#pragma once
// Glob patterns for window and web-view labels: "*" matches any run of
// characters, "?" any one character, "[...]" one character of a class (ranges
// "a-z", negation with a leading "!" or "^", a "]" right after the opening
// bracket or the negation mark is literal). Case-sensitive, whole label,
// characters are Unicode code points.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tillora::bridge::permissions {

class LabelGlob {
 public:
  static Result<LabelGlob> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }

 private:
  struct Range {
    char32_t low, high;
  };
  struct CharClass {
    std::vector<Range> ranges;
    bool negated = false;
    bool contains(char32_t c) const;
  };
  struct Unit {
    enum class Kind { literal, any, in_class } kind;
    char32_t literal = 0;
    std::size_t class_index = 0;
  };
  using Segment = std::vector<Unit>;

  bool unit_matches(const Unit& unit, char32_t c) const;

  std::string source_;
  std::vector<CharClass> classes_;
  std::vector<Segment> segments_;
};

}  // namespace tillora::bridge::permissions
