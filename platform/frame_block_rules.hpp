#pragma once
// The web engine's content-blocker rules that keep frames of other origins
// out of the hosted page: every sub-frame document is blocked except the
// hosted origin's own; the top page and every other kind of load are left
// alone. Header-only for the same reason as crash_loop_guard.hpp.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tillora::platform {

namespace frame_block_detail {

// The rules' URL filters are regular expressions matched against whole URLs.
inline std::string literal_pattern(std::string_view text) {
  std::string pattern;
  for (const char c : text) {
    if (std::string_view(".^$*+?()[]{}|\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace frame_block_detail

// `home_origin` as web_origin() serialises it.
inline std::string foreign_frame_block_rules(std::string_view home_origin) {
  // A "third-party" load type would be judged by registrable domain, which
  // another port of the same host shares; the origin itself is matched instead.
  const nlohmann::json sub_frames = {{"resource-type", {"document"}}, {"load-context", {"child-frame"}}};
  auto block = sub_frames;
  block["url-filter"] = ".*";
  auto home = sub_frames;
  home["url-filter"] = "^" + frame_block_detail::literal_pattern(home_origin) + "/";
  const nlohmann::json rules = nlohmann::json::array({
      {{"trigger", block}, {"action", {{"type", "block"}}}},
      {{"trigger", home}, {"action", {{"type", "ignore-previous-rules"}}}},
  });
  return rules.dump();
}

}  // namespace tillora::platform
