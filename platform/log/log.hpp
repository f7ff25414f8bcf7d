#pragma once
// The shell's one writer of log lines: "Tillora: <UTC time> <level>: <text>"
// on stderr, which the kiosk session's journal keeps. Lines below the
// threshold are not written, every text is made one line with the secrets
// redacted, and each source is rate-limited. Any thread.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/line_limiter.hpp"
#include "platform/log/log_level.hpp"
#include "platform/log/page_message.hpp"

namespace tillora::platform::log {

// One line, with its newline.
std::string format_line(Level level, std::chrono::system_clock::time_point at, std::string_view text);

class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;
  struct Clocks {
    std::function<std::chrono::steady_clock::time_point()> steady;
    std::function<std::chrono::system_clock::time_point()> wall;
  };

  // On the system's clocks.
  Log(Level threshold, Sink sink);
  Log(Level threshold, Sink sink, Clocks clocks);

  bool wants(Level level) const;
  // A text that must never be written, such as the invoke key.
  void add_secret(std::string secret);

  // The shell's own line; `source` names the part of the shell for the limiter.
  void write(Level level, std::string_view source, std::string_view text);
  void page_message(const PageMessage& message);

  // Tells how many lines were dropped for each source that may write again.
  // True while lines are still owed a telling, so the caller asks again later.
  bool tell_dropped();

 private:
  void emit(Level level, std::string_view text);
  void emit_dropped(std::string_view source, std::uint64_t lines);
  void admit_and_emit(LineLimiter& limiter, Level level, std::string_view source, std::string_view text,
                      std::uint64_t dropped_elsewhere);
  void tell_dropped(LineLimiter& limiter);

  Level threshold_;
  Sink sink_;
  Clocks clocks_;
  mutable std::mutex mutex_;
  std::vector<std::string> secrets_;
  // The shell's lines and the pages' apart: a page's flood never crowds out
  // what the shell says of a failed load or a crash.
  LineLimiter shell_;
  LineLimiter pages_;
};

// The process's log: the threshold from TILLORA_LOG, writing to stderr.
Log& process_log();

}  // namespace tillora::platform::log
