#pragma once
// What became of a receipt, as the page is told: the states, how a look at
// the print system's job becomes one, and the outcome's JSON form.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print_jobs.hpp"

namespace tillora::print {

enum class ReceiptState {
  unavailable,  // the print system did not answer in time
  queued,
  printing,
  printed,      // the device took all of it
  waiting,      // a printer problem, named by the reason
  retrying,     // the print system will try again
  stopped,      // the queue or the job was stopped: needs someone
  failed,
  cancelled,
  no_printer,
};

// The drawer kick that follows a printed receipt, when one was asked for.
enum class DrawerState { pending, opened, failed, not_opened };

using Clock = std::chrono::system_clock;

struct ReceiptOutcome {
  std::string receipt_id;
  ReceiptState state = ReceiptState::unavailable;
  // The printer problem of this job, or why it failed.
  std::optional<std::string> reason;
  // A problem that was on the printer before the job started: perhaps stale.
  std::optional<std::string> last_known_reason;
  std::optional<int> job_id;
  int attempts = 0;
  Clock::time_point at{};
  std::optional<Clock::time_point> retry_at;
  std::optional<DrawerState> drawer;
  // A reprint after an attempt that failed or was cancelled, which may have
  // come out in part.
  bool earlier_may_have_printed = false;

  bool operator==(const ReceiptOutcome&) const = default;
};

std::string_view state_name(ReceiptState state);
std::optional<ReceiptState> state_from_name(std::string_view name);
std::string_view drawer_name(DrawerState state);
std::optional<DrawerState> drawer_from_name(std::string_view name);

// Nothing more will change: the job and, where asked, the drawer are done.
bool is_final(ReceiptState state);
bool is_settled(const ReceiptOutcome& outcome);
// Nothing reached the printer for certain, so the receipt may print again
// with no reprint asked.
bool nothing_printed(ReceiptState state);

// Printer reasons that are no problem of the job's.
bool is_problem_reason(std::string_view reason);

// What a look at the job says of the receipt. `baseline` holds the printer's
// problems from before the job started that are still there; they are only
// ever the last known reason.
struct JobReading {
  ReceiptState state = ReceiptState::queued;
  std::optional<std::string> reason;
  std::optional<std::string> last_known_reason;
  std::optional<Clock::time_point> retry_at;
};
JobReading read_job(const platform::JobReport& report, const std::vector<std::string>& baseline);

// A baseline reason that has gone from the printer no longer counts as old
// when it comes back.
std::vector<std::string> still_present(const std::vector<std::string>& baseline,
                                       const std::vector<std::string>& printer_reasons);

// "2026-12-21T09:30:05.123Z"; nothing for a text that is not one.
std::string format_time(Clock::time_point time);
std::optional<Clock::time_point> parse_time(std::string_view text);

// The page's form: { receiptId, state, reason?, lastKnownReason?, jobId?,
// attempts, at, retryAt?, drawer?, earlierMayHavePrinted? }.
nlohmann::json outcome_json(const ReceiptOutcome& outcome);

}  // namespace tillora::print
