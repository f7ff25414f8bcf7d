#pragma once
// What one look at the print system shows of a printer or a job, whether
// polled or told in an event, in the program's own terms.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/print_jobs.hpp"

namespace tillora::printing {

struct PrinterSnapshot {
  std::vector<std::string> reasons;  // severity suffixes off, "none" left out
  bool stopped = false;
};

struct JobSnapshot {
  platform::JobState state = platform::JobState::pending;
  std::vector<std::string> reasons;
  // When the job last entered processing (seconds since the epoch; 0: never).
  long started_at = 0;
};

// One event of a printer subscription. Every event carries its printer's
// state at that moment; job events carry the job's as well.
struct PrintEvent {
  int sequence = 0;
  std::string printer;
  PrinterSnapshot printer_state;
  std::optional<int> job_id;
  std::optional<JobSnapshot> job_state;
  std::optional<std::chrono::system_clock::time_point> at;
  std::string text;
};

}  // namespace tillora::printing
