/*
 * Turns a look at a print job into a receipt state, and writes states, times and outcomes as text.
 * read_job sorts the printer's reasons into fresh and old ones by the baseline, then lets the
 * job's state choose the receipt's. outcome_json writes the result with state_name, drawer_name
 * and format_time, and the receipt record reads those texts back through their counterparts, so
 * each pair must stay in step. Nothing is kept between calls.
 */
#include "src/print/receipts/receipt_outcome.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

namespace tillora::print {
namespace {

using platform::JobState;

// These names are also what the saved record holds: after a rename, older entries with the former
// name no longer read. A state missing here would get an empty name from name_in.
constexpr std::array<std::pair<ReceiptState, std::string_view>, 10> kStates{{
    {ReceiptState::unavailable, "unavailable"},
    {ReceiptState::queued, "queued"},
    {ReceiptState::printing, "printing"},
    {ReceiptState::printed, "printed"},
    {ReceiptState::waiting, "waiting"},
    {ReceiptState::retrying, "retrying"},
    {ReceiptState::stopped, "stopped"},
    {ReceiptState::failed, "failed"},
    {ReceiptState::cancelled, "cancelled"},
    {ReceiptState::no_printer, "no_printer"},
}};

constexpr std::array<std::pair<DrawerState, std::string_view>, 4> kDrawerStates{{
    {DrawerState::pending, "pending"},
    {DrawerState::opened, "opened"},
    {DrawerState::failed, "failed"},
    {DrawerState::not_opened, "not_opened"},
}};

// Said by a working printer too, while it prints or is held by hand.
constexpr std::array<std::string_view, 7> kBenignReasons{
    "none",   "paused", "moving-to-paused", "cups-waiting-for-job-completed", "connecting-to-device",
    "cups-insecure-filter", "identify-printer-requested"};

// The job's own reasons that say nothing beyond its state.
constexpr std::array<std::string_view, 6> kPlainJobReasons{
    "none", "job-printing", "processing-to-stop-point", "job-incoming", "job-queued", "job-data-insufficient"};

template <typename Table, typename Key>
auto name_in(const Table& table, Key key) {
  for (const auto& [value, name] : table)
    if (value == key) return name;
  return std::string_view{};
}

template <typename Value, typename Table>
std::optional<Value> value_in(const Table& table, std::string_view name) {
  for (const auto& [value, entry] : table)
    if (entry == name) return value;
  return std::nullopt;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

std::optional<std::string> first_telling_job_reason(const std::vector<std::string>& reasons) {
  for (const auto& reason : reasons)
    if (std::ranges::find(kPlainJobReasons, reason) == kPlainJobReasons.end()) return reason;
  return std::nullopt;
}

// The print system's texts are outside input: one that is not UTF-8 must
// not make the outcome unwritable.
std::string valid_text(const std::string& text) {
  // The dump puts U+FFFD in place of bad bytes, where the default handler would throw; parsing
  // then takes the quotes and escapes off again.
  return nlohmann::json::parse(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .get<std::string>();
}

}  // namespace

std::string_view state_name(ReceiptState state) { return name_in(kStates, state); }
std::optional<ReceiptState> state_from_name(std::string_view name) { return value_in<ReceiptState>(kStates, name); }
std::string_view drawer_name(DrawerState state) { return name_in(kDrawerStates, state); }
std::optional<DrawerState> drawer_from_name(std::string_view name) {
  return value_in<DrawerState>(kDrawerStates, name);
}

bool is_final(ReceiptState state) {
  switch (state) {
    case ReceiptState::printed:
    case ReceiptState::failed:
    case ReceiptState::cancelled:
    case ReceiptState::no_printer:
    case ReceiptState::unavailable:
      return true;
    default:
      return false;
  }
}

// With no drawer asked for, the empty optional differs from pending, so the state alone decides.
bool is_settled(const ReceiptOutcome& outcome) {
  return is_final(outcome.state) && outcome.drawer != DrawerState::pending;
}

bool nothing_printed(ReceiptState state) {
  return state == ReceiptState::no_printer || state == ReceiptState::unavailable;
}

// The match is exact and unknown reasons count as problems, so a benign reason with a suffix added
// is reported too.
bool is_problem_reason(std::string_view reason) {
  return std::ranges::find(kBenignReasons, reason) == kBenignReasons.end();
}

JobReading read_job(const platform::JobReport& report, const std::vector<std::string>& baseline) {
  JobReading reading;
  for (const auto& reason : report.printer_reasons) {
    if (!is_problem_reason(reason)) continue;
    // The first reason of each kind wins. With a baseline of media-empty and a report of
    // media-empty then door-open, last_known_reason becomes media-empty and reason door-open.
    auto& slot = contains(baseline, reason) ? reading.last_known_reason : reading.reason;
    if (!slot) slot = reason;
  }
  // Either sign is enough, so a retrying receipt may carry no retry time.
  const bool held_for_retry = contains(report.job_reasons, "resources-are-not-ready") || report.retry_at;
  switch (report.state) {
    case JobState::completed:
      reading.state = ReceiptState::printed;
      // A problem the printer has now did not keep this receipt from printing; last_known_reason
      // stays.
      reading.reason.reset();
      break;
    case JobState::cancelled:
      reading.state = ReceiptState::cancelled;
      break;
    case JobState::aborted:
      reading.state = ReceiptState::failed;
      // A fresh printer problem explains the failure best, then the job's first reason beyond the
      // plain ones, then a fixed word, so a failed receipt is never without a reason.
      if (!reading.reason) reading.reason = first_telling_job_reason(report.job_reasons).value_or("aborted");
      break;
    case JobState::gone:
      reading.state = ReceiptState::failed;
      if (!reading.reason) reading.reason = "job-gone";
      break;
    case JobState::stopped:
      reading.state = ReceiptState::stopped;
      if (!reading.reason) reading.reason = "job-stopped";
      break;
    case JobState::held:
      if (held_for_retry) {
        reading.state = ReceiptState::retrying;
        reading.retry_at = report.retry_at;
      } else {
        reading.state = ReceiptState::stopped;
        if (!reading.reason) reading.reason = first_telling_job_reason(report.job_reasons).value_or("job-held");
      }
      break;
    case JobState::pending:
      if (report.printer_stopped || contains(report.job_reasons, "printer-stopped")) {
        reading.state = ReceiptState::stopped;
        if (!reading.reason) reading.reason = "printer-stopped";
      } else {
        // Only a fresh problem makes the receipt waiting. One from the baseline may be stale, so
        // the job still counts as queued.
        reading.state = reading.reason ? ReceiptState::waiting : ReceiptState::queued;
      }
      break;
    case JobState::processing:
      reading.state = reading.reason ? ReceiptState::waiting : ReceiptState::printing;
      break;
  }
  return reading;
}

// The baseline can only shrink: from a and b, with the printer now reporting b and c, b is kept
// and c stays fresh for read_job.
std::vector<std::string> still_present(const std::vector<std::string>& baseline,
                                       const std::vector<std::string>& printer_reasons) {
  std::vector<std::string> kept;
  for (const auto& reason : baseline)
    if (contains(printer_reasons, reason)) kept.push_back(reason);
  return kept;
}

std::string format_time(Clock::time_point time) {
  // The casts cut toward zero, so 5.1239 seconds gives 05.123. Before 1970 the remainder is
  // negative, which is why it is written as 0 below.
  const auto ms = std::chrono::time_point_cast<std::chrono::milliseconds>(time);
  const std::time_t seconds = Clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(ms));
  const auto millis = (ms.time_since_epoch() % std::chrono::seconds(1)).count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis < 0 ? 0 : millis));
  return text;
}

std::optional<Clock::time_point> parse_time(std::string_view text) {
  // The written form is exactly 24 characters. The check also refuses trailing text, which sscanf
  // would leave unread while still reporting all eight fields.
  if (text.size() != 24) return std::nullopt;
  std::tm utc{};
  int millis = 0;
  char zone = 0;
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                  &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &millis, &zone) != 8 ||
      zone != 'Z')
    return std::nullopt;
  // Only times a till can have written: the clock's range ends in 2262, and a
  // date the calendar does not have would be read as another one.
  const bool in_range = utc.tm_year >= 1970 && utc.tm_year <= 2200 && utc.tm_mon >= 1 && utc.tm_mon <= 12 &&
                        utc.tm_mday >= 1 && utc.tm_mday <= 31 && utc.tm_hour >= 0 && utc.tm_hour <= 23 &&
                        utc.tm_min >= 0 && utc.tm_min <= 59 && utc.tm_sec >= 0 && utc.tm_sec <= 59 &&
                        millis >= 0 && millis <= 999;
  if (!in_range) return std::nullopt;
  // A tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then
  // reads the fields as UTC, where mktime would apply the till's own time zone.
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const std::time_t seconds = timegm(&utc);
  // As a real time, -1 would be the last second of 1969, which the year check has already refused,
  // so here it can only mean failure.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return Clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

nlohmann::json outcome_json(const ReceiptOutcome& outcome) {
  nlohmann::json out{
      {"receiptId", outcome.receipt_id},
      {"state", state_name(outcome.state)},
  };
  // Absent values leave their key out instead of writing null, and read_entry takes a missing key
  // as an absent value.
  if (outcome.reason) out["reason"] = valid_text(*outcome.reason);
  if (outcome.last_known_reason) out["lastKnownReason"] = valid_text(*outcome.last_known_reason);
  if (outcome.job_id) out["jobId"] = *outcome.job_id;
  out["attempts"] = outcome.attempts;
  out["at"] = format_time(outcome.at);
  if (outcome.retry_at) out["retryAt"] = format_time(*outcome.retry_at);
  if (outcome.drawer) out["drawer"] = drawer_name(*outcome.drawer);
  if (outcome.earlier_may_have_printed) out["earlierMayHavePrinted"] = true;
  return out;
}

}  // namespace tillora::print
