/*
 * Plays the print system in memory: it takes jobs, finds them again by an option, and passes the
 * reports a test makes to the watchers of a job. One mutex guards all state, and hooks and
 * watchers run outside it, so they may call back in.
 */
#include "platform/fake/fake_print_jobs.hpp"

#include <algorithm>

namespace tillora::platform::fake {

PrintResult<int> FakePrintJobs::submit(const JobTicket& ticket, std::span<const std::uint8_t> document) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = submit_hook_;
  }
  // Runs before the failure is read, so a hook can still decide this submission through
  // fail_submits().
  if (hook) hook();
  std::lock_guard lock(mutex_);
  if (submit_failure_ && !fail_after_taking_) return std::unexpected(*submit_failure_);
  const int id = next_job_++;
  submissions_.push_back({id, ticket, {document.begin(), document.end()}});
  // The job is recorded although the caller gets an error: if the next id is 7, job 7 exists and
  // the following one gets 8.
  if (submit_failure_) return std::unexpected(*submit_failure_);
  return id;
}

PrintResult<std::optional<int>> FakePrintJobs::find_job(const std::string& queue, const std::string& name,
                                                        const std::string& value) {
  std::lock_guard lock(mutex_);
  // A lookup fails too while the failure is set; clear it to find a job taken before the error.
  if (submit_failure_) return std::unexpected(*submit_failure_);
  for (const auto& submission : submissions_) {
    if (submission.ticket.queue != queue) continue;
    const auto& options = submission.ticket.options;
    if (std::ranges::find(options, std::pair{name, value}) != options.end()) return submission.job_id;
  }
  // An empty result is a successful answer: no such job was taken.
  return std::nullopt;
}

PrintResult<std::vector<std::string>> FakePrintJobs::printer_reasons(const std::string&) {
  std::lock_guard lock(mutex_);
  if (submit_failure_) return std::unexpected(*submit_failure_);
  return printer_reasons_;
}

void FakePrintJobs::watch(const std::string&, int job_id, OnReport on_report) {
  std::lock_guard lock(mutex_);
  watches_.emplace(job_id, std::move(on_report));
}

void FakePrintJobs::fail_submits(std::optional<PrintSystemError> error, bool after_taking) {
  std::lock_guard lock(mutex_);
  submit_failure_ = std::move(error);
  fail_after_taking_ = after_taking;
}

void FakePrintJobs::on_submit(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  submit_hook_ = std::move(hook);
}

void FakePrintJobs::set_printer_reasons(std::vector<std::string> reasons) {
  std::lock_guard lock(mutex_);
  printer_reasons_ = std::move(reasons);
}

bool FakePrintJobs::report(const JobReport& report) {
  std::vector<OnReport> watchers;
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = watches_.equal_range(report.job_id);
    for (auto it = first; it != last; ++it) watchers.push_back(it->second);
    // Removed before the watchers are called, so an ended job's later reports reach nobody and
    // return false unless it is watched anew.
    if (job_has_ended(report.state)) watches_.erase(first, last);
  }
  for (const auto& watcher : watchers) watcher(report);
  return !watchers.empty();
}

std::vector<FakePrintJobs::Submission> FakePrintJobs::submissions() const {
  std::lock_guard lock(mutex_);
  return submissions_;
}

std::vector<int> FakePrintJobs::watched() const {
  std::lock_guard lock(mutex_);
  std::vector<int> ids;
  for (const auto& [id, _] : watches_) ids.push_back(id);
  return ids;
}

}  // namespace tillora::platform::fake
