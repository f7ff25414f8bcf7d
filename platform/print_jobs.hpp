#pragma once
// Jobs handed to the print system and what becomes of them: the toolkit-free
// view of a print system that queues jobs, keeps the program's own job
// attributes with them and reports each job's state and the printer's reasons.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tillora::platform {

// A job's state as the print system keeps it.
enum class JobState {
  pending,     // waiting its turn (or for a stopped printer)
  held,        // held, for a retry after a failure among other reasons
  processing,  // being sent to the device
  stopped,     // stopped while processing
  cancelled,
  aborted,     // the print system gave up on it
  completed,   // the device took all of it
  gone,        // the print system no longer knows the job
};

// A job in one of these states changes no more: its watch ends there.
inline bool job_has_ended(JobState state) {
  return state == JobState::cancelled || state == JobState::aborted || state == JobState::completed ||
         state == JobState::gone;
}

// One look at a job, and at its printer at the same moment.
struct JobReport {
  int job_id = 0;
  JobState state = JobState::pending;
  // The job's own reasons ("resources-are-not-ready", "printer-stopped", ...).
  std::vector<std::string> job_reasons;
  // The printer's reasons with their severity suffix taken off and "none"
  // left out ("media-empty", "offline", "cover-open", ...).
  std::vector<std::string> printer_reasons;
  bool printer_stopped = false;
  // Held for a retry: when the print system will try again, where it says.
  std::optional<std::chrono::system_clock::time_point> retry_at;
  // How many times the print system has started the job so far.
  int attempts = 0;
};

// What goes with a job besides its document.
struct JobTicket {
  std::string queue;   // the destination's queue name
  std::string title;
  std::string format;  // "application/pdf", or "application/vnd.cups-raw" for device bytes
  // Job attributes: the program's own (kept with the job and searchable) and
  // print options such as media.
  std::vector<std::pair<std::string, std::string>> options;
};

struct PrintSystemError {
  // The print system did not answer in time, as against refusing.
  bool unavailable = false;
  std::string message;
};

template <typename T>
using PrintResult = std::expected<T, PrintSystemError>;

class PrintJobs {
 public:
  using OnReport = std::function<void(const JobReport&)>;

  virtual ~PrintJobs() = default;

  // Blocking, bounded; any thread but the main one. Hands the document to
  // `ticket.queue` and answers the job's id.
  virtual PrintResult<int> submit(const JobTicket& ticket, std::span<const std::uint8_t> document) = 0;

  // Blocking, bounded; any thread but the main one. The job on `queue`
  // carrying the attribute `name` = `value`, finished or not; none when the
  // print system knows no such job.
  virtual PrintResult<std::optional<int>> find_job(const std::string& queue, const std::string& name,
                                                   const std::string& value) = 0;

  // Blocking, bounded; any thread but the main one. The printer's reasons now,
  // as JobReport::printer_reasons gives them.
  virtual PrintResult<std::vector<std::string>> printer_reasons(const std::string& queue) = 0;

  // Any thread; returns at once. Reports the job on its watcher's thread:
  // once soon after the call, then at every change of its state, reasons,
  // printer reasons or attempts, until it is cancelled, aborted, completed or
  // gone, which is its last report. Nothing is asked of the print system
  // while no job is watched.
  virtual void watch(const std::string& queue, int job_id, OnReport on_report) = 0;
};

}  // namespace tillora::platform
