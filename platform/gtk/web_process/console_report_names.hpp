#pragma once
// What the web-process module tells the window of a page's console, named
// once for both sides.
namespace tillora::platform::gtk::console_reports {

// A message of the page's console or engine: (u level, u kind, s text,
// s source address, u line, t messages dropped before it, s top page address),
// level and kind as platform/log/page_message.hpp numbers them.
inline constexpr const char* kConsoleMessage = "tillora-console-message";
inline constexpr const char* kConsoleMessageType = "(uussuts)";

// The longest text sent: the window cuts it much shorter, but only after
// redacting what it must, so the cut here stays well beyond its own.
inline constexpr unsigned kLongestSentText = 4096;

}  // namespace tillora::platform::gtk::console_reports
