/*
 * Words a page's message for the log and names the source it is rate-limited under. Both fall back
 * to the window's page when the message names no source, so a line and its limit go by the same
 * address.
 */
#include "platform/log/page_message.hpp"

#include "platform/log/log_text.hpp"

namespace tillora::platform::log {
namespace {

constexpr std::size_t kLongestAddress = 200;

}  // namespace

std::string_view kind_words(PageMessageKind kind) {
  switch (kind) {
    case PageMessageKind::console:
      return "page console";
    case PageMessageKind::script:
      return "page script error";
    case PageMessageKind::network:
      return "page network";
    case PageMessageKind::security:
      return "page security";
    case PageMessageKind::engine:
      break;
  }
  return "page";
}

// Only the origin counts, so all scripts of one origin share a bucket however many paths they use.
// With both addresses empty the name is "page an unnamed address".
std::string page_source(const PageMessage& message) {
  return "page " + origin_for_log(message.source.empty() ? message.top_page : message.source);
}

std::string page_line(const PageMessage& message, const std::vector<std::string>& secrets) {
  const auto address = [&](std::string_view url) {
    // Redacted before the cut, which could otherwise leave part of a secret.
    return one_line(address_for_log(redact(url, secrets)), kLongestAddress);
  };
  std::string line(kind_words(message.kind));
  line += ": ";
  line += one_line(without_queries(redact(message.text, secrets)));
  line += " (from ";
  line += address(message.source.empty() ? message.top_page : message.source);
  if (message.line > 0) line += ":" + std::to_string(message.line);
  // Told only when the origins differ, as with a frame from another server.
  if (!message.top_page.empty() && !message.source.empty() &&
      origin_for_log(message.top_page) != origin_for_log(message.source))
    line += "; the window shows " + address(message.top_page);
  line += ")";
  return line;
}

}  // namespace tillora::platform::log
