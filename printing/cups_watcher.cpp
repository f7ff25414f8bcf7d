#include "printing/cups_watcher.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <span>

#include "printing/cups_job_requests.hpp"
#include "printing/cups_session.hpp"

namespace tillora::printing {

using platform::JobReport;

namespace {

constexpr auto look_period = std::chrono::milliseconds(250);
// A few receipts' worth of events (each job makes some five).
constexpr std::size_t kept_events = 256;

void hand_out(const platform::PrintJobs::OnReport& on_report, const JobReport& report) {
  // A failing report handler must not take the watcher, and every other
  // watch with it, down.
  try {
    on_report(report);
  } catch (...) {
  }
}

}  // namespace

CupsWatcher::CupsWatcher(PrinterSubscriptions& subscriptions)
    : subscriptions_(subscriptions), thread_([this] { run(); }) {}

CupsWatcher::~CupsWatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CupsWatcher::watch(std::string queue, int job_id, platform::PrintJobs::OnReport on_report) {
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(Watched{std::move(queue), std::move(on_report), JobTracker(job_id)});
  }
  wake_.notify_all();
}

void CupsWatcher::run() {
  std::vector<Watched> active;
  auto next_look = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (active.empty()) {
        wake_.wait(lock, [&] { return stopping_ || !incoming_.empty(); });
      } else {
        wake_.wait_until(lock, next_look, [&] { return stopping_; });
      }
      if (stopping_) return;
      for (Watched& watched : incoming_) active.push_back(std::move(watched));
      incoming_.clear();
    }
    next_look = std::chrono::steady_clock::now() + look_period;

    std::map<std::string, std::vector<Watched*>> by_queue;
    for (Watched& watched : active) by_queue[watched.queue].push_back(&watched);
    Session session;
    if (session.http()) {
      for (auto& [queue, watches] : by_queue) {
        if (!look_at(session.http(), queue, watches)) break;
      }
    }
    std::erase_if(active, [](const Watched& watched) { return watched.tracker.finished(); });
  }
}

bool CupsWatcher::look_at(http_t* http, const std::string& queue, std::vector<Watched*>& watches) {
  if (!subscriptions_.ensure(http, queue)) return false;
  const auto printer = read_printer(http, queue);
  if (!printer && printer.error().unavailable) return false;

  std::vector<std::optional<JobSnapshot>> jobs;
  for (const Watched* watched : watches) {
    auto job = read_job(http, queue, watched->tracker.job_id());
    if (!job && job.error().unavailable) return false;
    jobs.push_back(job ? std::optional(*job) : std::nullopt);
  }
  // Last, so that what the polls saw is never newer than the events.
  const auto events = subscriptions_.pull(http, queue);
  if (!events) return false;

  std::vector<PrintEvent>& history = recent_[queue];
  history.insert(history.end(), events->begin(), events->end());
  if (history.size() > kept_events) history.erase(history.begin(), history.end() - kept_events);

  const PrinterSnapshot& printer_now = printer ? *printer : PrinterSnapshot{};
  for (std::size_t i = 0; i < watches.size(); ++i) {
    // A job submitted while others were watched may have had its first
    // events pulled before its own watch began: a new watch hears them again.
    const std::span<const PrintEvent> heard = watches[i]->looked_at ? *events : history;
    watches[i]->looked_at = true;
    for (const JobReport& report : watches[i]->tracker.update(jobs[i], printer_now, heard)) {
      hand_out(watches[i]->on_report, report);
    }
  }
  return true;
}

}  // namespace tillora::printing
