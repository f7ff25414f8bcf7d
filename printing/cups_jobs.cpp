#include "printing/cups_jobs.hpp"

#include <chrono>

#include "printing/cups_job_requests.hpp"
#include "printing/cups_session.hpp"
#include "printing/cups_watcher.hpp"
#include "printing/printer_subscriptions.hpp"

namespace tillora::printing {

using platform::PrintResult;
using platform::PrintSystemError;

namespace {

// A submit makes sure of the queue's subscription and then sends the whole
// document: a little more than the one second of a plain read.
constexpr auto submit_budget = std::chrono::milliseconds(2000);

PrintSystemError unreachable() { return {true, "the print system cannot be reached"}; }

// The server keeps few subscriptions: ours go when we do.
struct CancelAtEnd {
  PrinterSubscriptions& subscriptions;
  ~CancelAtEnd() {
    Session session;
    subscriptions.cancel_all(session.http());
  }
};

}  // namespace

// Members end in reverse order: the watcher thread stops before the
// subscriptions it pulls are cancelled.
struct CupsPrintJobs::Watcher {
  PrinterSubscriptions subscriptions;
  CancelAtEnd cancel_at_end{subscriptions};
  CupsWatcher watcher{subscriptions};
};

CupsPrintJobs::CupsPrintJobs() : watcher_(std::make_unique<Watcher>()) {}

CupsPrintJobs::~CupsPrintJobs() = default;

PrintResult<int> CupsPrintJobs::submit(const platform::JobTicket& ticket, std::span<const std::uint8_t> document) {
  Session session(submit_budget);
  if (!session.http()) return std::unexpected(unreachable());
  // The subscription must be there before the job's first event, or a short
  // moment such as a paper-out while processing could pass unseen.
  if (auto subscribed = watcher_->subscriptions.ensure(session.http(), ticket.queue); !subscribed) {
    return std::unexpected(subscribed.error());
  }
  return print_document(session.http(), ticket, document);
}

PrintResult<std::optional<int>> CupsPrintJobs::find_job(const std::string& queue, const std::string& name,
                                                        const std::string& value) {
  Session session;
  if (!session.http()) return std::unexpected(unreachable());
  return find_job_with(session.http(), queue, name, value);
}

PrintResult<std::vector<std::string>> CupsPrintJobs::printer_reasons(const std::string& queue) {
  Session session;
  if (!session.http()) return std::unexpected(unreachable());
  auto printer = read_printer(session.http(), queue);
  if (!printer) return std::unexpected(printer.error());
  return std::move(printer->reasons);
}

void CupsPrintJobs::watch(const std::string& queue, int job_id, OnReport on_report) {
  watcher_->watcher.watch(queue, job_id, std::move(on_report));
}

}  // namespace tillora::printing
