/*
 * Carries a message from the shell or a page to the sink: threshold first, then the lock, cleaning
 * of the text, the source's rate limit, and last the stamped line. Shell and page messages differ
 * in how they are cleaned and in their limiter, and meet again in admit_and_emit. One mutex covers
 * the secrets, both limiters and the sink call, so a sink must not log through the same Log, or it
 * would deadlock.
 */
#include "platform/log/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/log/log_text.hpp"

namespace tillora::platform::log {
namespace {

// Enough for a burst of errors as a page fails, not for a loop.
constexpr Rate kPageSource{20, 2};
// Both figures are at least twice those of a single source (40 to 20, 5 to 2), so one looping page
// cannot use up what all pages share.
constexpr Rate kAllPages{40, 5};
constexpr std::size_t kPageSources = 16;
constexpr Rate kShellSource{20, 2};
constexpr Rate kWholeShell{60, 10};
constexpr std::size_t kShellSources = 32;

// One write per line, so lines of several threads never interleave.
void write_to_stderr(std::string_view line) {
  // A short write goes on with the rest and an interrupted one is repeated; after another failure
  // the rest of the line is given up.
  while (!line.empty()) {
    const auto written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string format_line(Level level, std::chrono::system_clock::time_point at, std::string_view text) {
  const auto since_epoch = at.time_since_epoch();
  // Rounding down keeps the milliseconds from 0 to 999 even before the epoch: -0.25 s becomes
  // second -1 and 750 ms.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
  const std::time_t whole = seconds.count();
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char stamp[32];
  // The remainders hold each field to its width, so the usual 24 characters and the terminator fit
  // in `stamp`.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", (utc.tm_year + 1900) % 10000,
                (utc.tm_mon + 1) % 100, utc.tm_mday % 100, utc.tm_hour % 100, utc.tm_min % 100, utc.tm_sec % 100,
                static_cast<int>(millis) % 1000);
  std::string line = "Tillora: ";
  line += stamp;
  line += ' ';
  line += level_name(level);
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

Log::Log(Level threshold, Sink sink)
    : Log(threshold, std::move(sink),
          Clocks{[] { return std::chrono::steady_clock::now(); }, [] { return std::chrono::system_clock::now(); }}) {}

// The steady clock drives the limiters and the wall clock only the stamps, so setting the system's
// time neither refills a bucket nor starves it.
Log::Log(Level threshold, Sink sink, Clocks clocks)
    : threshold_(threshold),
      sink_(std::move(sink)),
      clocks_(std::move(clocks)),
      shell_(kShellSource, kWholeShell, kShellSources),
      pages_(kPageSource, kAllPages, kPageSources) {}

bool Log::wants(Level level) const { return level >= threshold_; }

void Log::add_secret(std::string secret) {
  if (secret.empty()) return;
  std::lock_guard lock(mutex_);
  secrets_.push_back(std::move(secret));
}

void Log::emit(Level level, std::string_view text) { sink_(format_line(level, clocks_.wall(), text)); }

// Goes straight to emit and takes no token. The source's name is redacted here because the limiter
// keeps it as it came, possibly from a page's address.
void Log::emit_dropped(std::string_view source, std::uint64_t lines) {
  emit(Level::warning, "… " + std::to_string(lines) + " line(s) of " + one_line(redact(source, secrets_)) +
                           " dropped: too many in a short time");
}

// The caller must hold mutex_ and have checked the threshold, so that unwanted lines cost no
// token.
void Log::admit_and_emit(LineLimiter& limiter, Level level, std::string_view source, std::string_view text,
                         std::uint64_t dropped_elsewhere) {
  const auto admission = limiter.admit(source, clocks_.steady(), dropped_elsewhere);
  if (!admission.write) return;
  if (admission.dropped_before > 0) emit_dropped(source, admission.dropped_before);
  emit(level, text);
}

void Log::write(Level level, std::string_view source, std::string_view text) {
  if (!wants(level)) return;
  std::lock_guard lock(mutex_);
  // Redaction comes first, while a secret is still whole: the cutting of addresses or the escaping
  // could leave a part of it that no longer matches.
  admit_and_emit(shell_, level, source, one_line(without_queries(redact(text, secrets_)), 2 * kLongestText), 0);
}

void Log::page_message(const PageMessage& message) {
  if (!wants(message.level)) return;
  std::lock_guard lock(mutex_);
  admit_and_emit(pages_, message.level, page_source(message), page_line(message, secrets_), message.dropped_before);
}

void Log::tell_dropped(LineLimiter& limiter) {
  for (const auto& dropped : limiter.overdue(clocks_.steady())) emit_dropped(dropped.source, dropped.lines);
}

bool Log::tell_dropped() {
  std::lock_guard lock(mutex_);
  tell_dropped(shell_);
  tell_dropped(pages_);
  return shell_.dropping() || pages_.dropping();
}

Log& process_log() {
  // Built on first use, so TILLORA_LOG is read once and later changes to it have no effect.
  static Log the_log(threshold_from(std::getenv("TILLORA_LOG")), write_to_stderr);
  return the_log;
}

}  // namespace tillora::platform::log
