#pragma once
// The watcher: one thread that, while at least one job is watched, looks at
// the print system every 250 ms (each queue's printer, each watched job, then
// the queue's subscription's events) and hands each watch its reports. While
// nothing is watched it sleeps and sends nothing. A print system that does
// not answer costs the thread one session's budget per look and the callers
// nothing: watch() only queues.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/print_jobs.hpp"
#include "printing/job_tracker.hpp"
#include "printing/printer_subscriptions.hpp"

namespace tillora::printing {

class CupsWatcher {
 public:
  explicit CupsWatcher(PrinterSubscriptions& subscriptions);
  ~CupsWatcher();
  CupsWatcher(const CupsWatcher&) = delete;
  CupsWatcher& operator=(const CupsWatcher&) = delete;

  // Any thread, a report callback too; returns at once.
  void watch(std::string queue, int job_id, platform::PrintJobs::OnReport on_report);

 private:
  struct Watched {
    std::string queue;
    platform::PrintJobs::OnReport on_report;
    JobTracker tracker;
    bool looked_at = false;
  };

  void run();
  // Looks at the queue once and hands out its watches' reports. False when
  // the print system did not answer.
  bool look_at(http_t* http, const std::string& queue, std::vector<Watched*>& watches);

  PrinterSubscriptions& subscriptions_;
  // The latest events of each queue, for watches that begin after them.
  // The watcher thread's own.
  std::map<std::string, std::vector<PrintEvent>> recent_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<Watched> incoming_;
  // Last, so that it starts when everything it uses is ready.
  std::thread thread_;
};

}  // namespace tillora::printing
