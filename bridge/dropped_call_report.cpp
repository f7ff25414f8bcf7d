#include "bridge/dropped_call_report.hpp"

#include <nlohmann/json.hpp>

namespace tillora::bridge {

std::optional<std::string> DroppedCallReport::line_for(std::string_view command, Clock::time_point now) {
  // The command is written as a JSON string so that the line stays one line
  // whatever the page sent.
  return line("dropped a call to " +
                  nlohmann::json(std::string(command)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                  ": its invoke key does not match",
              now);
}

std::optional<std::string> DroppedCallReport::line_for_unreadable(Clock::time_point now) {
  return line("dropped a posted message that is not a call", now);
}

std::optional<std::string> DroppedCallReport::line(std::string text, Clock::time_point now) {
  if (last_line_ && now - *last_line_ < interval) {
    ++left_out_;
    return std::nullopt;
  }
  last_line_ = now;
  if (left_out_ > 0)
    text += " (" + std::to_string(left_out_) + " more such calls dropped since the last line)";
  left_out_ = 0;
  return text;
}

}  // namespace tillora::bridge
