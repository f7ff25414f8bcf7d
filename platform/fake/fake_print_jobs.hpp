#pragma once
// An in-memory print system: it keeps what was submitted, and the test says
// what becomes of each job by reporting it, on the test's own thread as the
// real one reports on its watcher's thread.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/print_jobs.hpp"

namespace tillora::platform::fake {

class FakePrintJobs final : public PrintJobs {
 public:
  struct Submission {
    int job_id = 0;
    JobTicket ticket;
    std::vector<std::uint8_t> document;
  };

  PrintResult<int> submit(const JobTicket& ticket, std::span<const std::uint8_t> document) override;
  PrintResult<std::optional<int>> find_job(const std::string& queue, const std::string& name,
                                           const std::string& value) override;
  PrintResult<std::vector<std::string>> printer_reasons(const std::string& queue) override;
  void watch(const std::string& queue, int job_id, OnReport on_report) override;

  // Test controls.
  // Every later submit fails so (none: they succeed again), and so does every
  // look-up of a job. A submit that fails `after_taking` keeps the job, as a
  // print system that stops answering once it has spooled one does.
  void fail_submits(std::optional<PrintSystemError> error, bool after_taking = false);
  // Runs at the start of every submit, on the submitting thread: a test may
  // hold a submit there, as a frozen print system does.
  void on_submit(std::function<void()> hook);
  void set_printer_reasons(std::vector<std::string> reasons);
  // Tells the job's watchers; false when nothing watches the job. A final
  // state ends the watch, as the real watcher's last report does.
  bool report(const JobReport& report);
  std::vector<Submission> submissions() const;
  std::vector<int> watched() const;

 private:
  mutable std::mutex mutex_;
  int next_job_ = 1;
  std::optional<PrintSystemError> submit_failure_;
  bool fail_after_taking_ = false;
  std::function<void()> submit_hook_;
  std::vector<std::string> printer_reasons_;
  std::vector<Submission> submissions_;
  std::multimap<int, OnReport> watches_;
};

}  // namespace tillora::platform::fake
