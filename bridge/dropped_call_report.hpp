#pragma once
// The log line for calls dropped for a wrong invoke key, or for
// posted text that is no call at all, at most one a second: a page sending
// such calls in a loop must not fill the log. The line written after a quiet
// spell says how many were left out.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tillora::bridge {

class DroppedCallReport {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds interval{1};

  // The line to write for a call to `command` dropped at `now`, or none while
  // the last line is less than `interval` old. Neither key appears in it.
  std::optional<std::string> line_for(std::string_view command, Clock::time_point now);
  // The same for posted text that does not read as a call. What it said is
  // never written: it is anybody's text.
  std::optional<std::string> line_for_unreadable(Clock::time_point now);

 private:
  std::optional<std::string> line(std::string text, Clock::time_point now);

  std::optional<Clock::time_point> last_line_;
  std::size_t left_out_ = 0;
};

}  // namespace tillora::bridge
