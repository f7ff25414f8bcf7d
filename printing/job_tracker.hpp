#pragma once
// What becomes of one watched job, told as the reports its watch receives.
// Each look at the print system gives a poll of the job and its printer,
// then the events pulled after it: the events tell what happened in between
// (a job that was processing for 20 ms, the real reasons of a finished job,
// how long a failed job waits), the poll tells what holds now when no event
// says otherwise. A report goes out at every change, and none after the
// first that is final.
#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "platform/print_jobs.hpp"
#include "printing/print_observations.hpp"

namespace tillora::printing {

class JobTracker {
 public:
  explicit JobTracker(int job_id) : job_id_(job_id) {}

  // One look: the poll made first (none when the job could not be read),
  // then the queue's events pulled after it, oldest first. Answers the
  // reports to hand out, in order.
  std::vector<platform::JobReport> update(const std::optional<JobSnapshot>& job, const PrinterSnapshot& printer,
                                          std::span<const PrintEvent> events);

  int job_id() const { return job_id_; }
  bool finished() const { return finished_; }

 private:
  struct Known {
    platform::JobState state = platform::JobState::pending;
    std::vector<std::string> reasons;
  };

  void take_job_event(const PrintEvent& event);
  void take_poll(const JobSnapshot& job);
  platform::JobReport report(const PrinterSnapshot& printer, int starts_in_polls) const;
  std::vector<platform::JobReport> changes(std::vector<platform::JobReport> looks);

  int job_id_;
  std::optional<Known> known_;
  // Two counts of how often the job entered processing, each one short at
  // times: events may be lost, and polls miss starts within one second or
  // between two looks. The larger one is the better count.
  int starts_in_events_ = 0;
  int starts_in_polls_ = 0;
  long last_started_at_ = 0;
  std::optional<std::chrono::system_clock::time_point> retry_at_;
  std::optional<platform::JobReport> last_report_;
  bool finished_ = false;
};

// The wait a held job's event announces ("Job held for 2 seconds since it
// could not be sent."), if it does.
std::optional<std::chrono::seconds> announced_hold(std::string_view text);

}  // namespace tillora::printing
