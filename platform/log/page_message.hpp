#pragma once
// A message of a page's, as the web process hands it over: its console's
// lines, uncaught errors and unhandled rejections, and what the engine itself
// says of the page's loads and security.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log_level.hpp"

namespace tillora::platform::log {

enum class PageMessageKind { console, script, network, security, engine };

struct PageMessage {
  Level level = Level::error;
  PageMessageKind kind = PageMessageKind::console;
  std::string text;
  // The address of the script or page that sent it, and its line there.
  std::string source;
  unsigned line = 0;
  // The page the window shows, whose frames sent it.
  std::string top_page;
  // Messages of the page the web process dropped before this one.
  std::uint64_t dropped_before = 0;
};

std::string_view kind_words(PageMessageKind kind);

// The limiter's source of the message: the origin that sent it.
std::string page_source(const PageMessage& message);

// The line's text: the message cut and escaped, where it came from by origin
// and path, and the top page's when that is another origin; each piece with
// the secrets redacted.
std::string page_line(const PageMessage& message, const std::vector<std::string>& secrets);

}  // namespace tillora::platform::log
