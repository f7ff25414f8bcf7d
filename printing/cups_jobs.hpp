#pragma once
// Jobs through libcups: documents submitted with the program's own job
// attributes, jobs found again by them, and one watcher thread that reports
// what becomes of each watched job, for any backend on a system that prints
// through CUPS.
#include <memory>

#include "platform/print_jobs.hpp"

namespace tillora::printing {

class CupsPrintJobs final : public platform::PrintJobs {
 public:
  CupsPrintJobs();
  ~CupsPrintJobs() override;
  CupsPrintJobs(const CupsPrintJobs&) = delete;
  CupsPrintJobs& operator=(const CupsPrintJobs&) = delete;

  platform::PrintResult<int> submit(const platform::JobTicket& ticket, std::span<const std::uint8_t> document) override;
  platform::PrintResult<std::optional<int>> find_job(const std::string& queue, const std::string& name,
                                                     const std::string& value) override;
  platform::PrintResult<std::vector<std::string>> printer_reasons(const std::string& queue) override;
  void watch(const std::string& queue, int job_id, OnReport on_report) override;

 private:
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace tillora::printing
