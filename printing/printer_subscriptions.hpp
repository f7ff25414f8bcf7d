#pragma once
// One long-lived printer subscription per queue, pulled for its events.
// Printer subscriptions outlive the jobs they report on (job subscriptions
// vanish the moment their job ends, before its last event), and the server
// keeps few of them, so each queue's is made once, renewed while in use and
// cancelled at the end. Its lease lets a subscription that this process could
// not cancel (a crash) lapse on its own. Safe on any thread: requests go out
// without the lock held.
#include <cups/cups.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/print_jobs.hpp"
#include "printing/print_observations.hpp"

namespace tillora::printing {

class PrinterSubscriptions {
 public:
  // Makes sure `queue` has a live subscription: no request when its lease
  // still has long to run. Fails only when the print system did not answer;
  // a queue that cannot be subscribed to is left for the job's own request
  // to refuse.
  platform::PrintResult<void> ensure(http_t* http, const std::string& queue);

  // The queue's events since the last pull, oldest first. A subscription the
  // server no longer has is forgotten (the next ensure makes a new one) and
  // reads as no events.
  platform::PrintResult<std::vector<PrintEvent>> pull(http_t* http, const std::string& queue);

  // Cancels every subscription made here.
  void cancel_all(http_t* http);

 private:
  struct Entry {
    int id = 0;
    int next_sequence = 1;
    std::chrono::steady_clock::time_point renew_after;
    std::chrono::steady_clock::time_point expires;
  };

  void store(const std::string& queue, Entry entry, http_t* http);

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace tillora::printing
