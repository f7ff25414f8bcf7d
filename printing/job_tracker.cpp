#include "printing/job_tracker.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace tillora::printing {

using platform::JobReport;
using platform::JobState;

namespace {

// Everything a report holds but the job's own reasons: looks that differ in
// nothing else are one moment told twice, by an event and by the poll after it.
bool same_moment(const JobReport& a, const JobReport& b) {
  return a.state == b.state && a.printer_reasons == b.printer_reasons && a.printer_stopped == b.printer_stopped &&
         a.attempts == b.attempts && a.retry_at == b.retry_at;
}

bool same_report(const JobReport& a, const JobReport& b) { return same_moment(a, b) && a.job_reasons == b.job_reasons; }

}  // namespace

std::optional<std::chrono::seconds> announced_hold(std::string_view text) {
  constexpr std::string_view lead = "held for ";
  const auto at = text.find(lead);
  if (at == std::string_view::npos) return std::nullopt;
  text.remove_prefix(at + lead.size());
  int seconds = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc{} || seconds < 0 || !std::string_view(rest, text.data() + text.size()).starts_with(" second"))
    return std::nullopt;
  return std::chrono::seconds(seconds);
}

void JobTracker::take_job_event(const PrintEvent& event) {
  const JobSnapshot& job = *event.job_state;
  if (job.state == JobState::processing && (!known_ || known_->state != JobState::processing)) ++starts_in_events_;
  if (job.state == JobState::held) {
    const auto wait = announced_hold(event.text);
    if (wait && event.at) retry_at_ = *event.at + *wait;
  } else {
    retry_at_.reset();
  }
  known_ = Known{job.state, job.reasons};
}

void JobTracker::take_poll(const JobSnapshot& job) {
  if (job.started_at != 0 && job.started_at != last_started_at_) {
    ++starts_in_polls_;
    last_started_at_ = job.started_at;
  }
}

JobReport JobTracker::report(const PrinterSnapshot& printer, int starts_in_polls) const {
  JobReport out;
  out.job_id = job_id_;
  out.state = known_->state;
  out.job_reasons = known_->reasons;
  out.printer_reasons = printer.reasons;
  out.printer_stopped = printer.stopped;
  out.retry_at = out.state == JobState::held ? retry_at_ : std::nullopt;
  out.attempts = std::max(starts_in_events_, starts_in_polls);
  return out;
}

std::vector<JobReport> JobTracker::update(const std::optional<JobSnapshot>& job, const PrinterSnapshot& printer,
                                          std::span<const PrintEvent> events) {
  if (finished_) return {};
  // The events may be older than this poll: what they tell is counted
  // against the polls before it.
  const int starts_before = starts_in_polls_;
  if (job) take_poll(*job);

  std::vector<JobReport> looks;
  const PrinterSnapshot* printer_now = &printer;
  bool job_events = false;
  for (const PrintEvent& event : events) {
    printer_now = &event.printer_state;
    if (event.job_id == job_id_ && event.job_state) {
      take_job_event(event);
      job_events = true;
    }
    // Printer events before the job's first say nothing of the job.
    if (known_) looks.push_back(report(*printer_now, starts_before));
  }

  // The events came after the poll: where they speak of the job, they are
  // the newer word, and the poll adds what they lack.
  if (job_events) {
    // cups gives finished jobs a wrong reason when asked, while their events
    // carry the real one; unfinished jobs are told better by the poll.
    if (job && job->state == known_->state && !platform::job_has_ended(job->state)) known_->reasons = job->reasons;
  } else if (job) {
    Known polled{job->state, job->reasons};
    if (platform::job_has_ended(polled.state)) std::erase(polled.reasons, "processing-to-stop-point");
    if (polled.state != JobState::held) retry_at_.reset();
    known_ = std::move(polled);
  }
  if (known_) looks.push_back(report(*printer_now, starts_in_polls_));
  return changes(std::move(looks));
}

std::vector<JobReport> JobTracker::changes(std::vector<JobReport> looks) {
  std::vector<JobReport> out;
  for (std::size_t i = 0; i < looks.size() && !finished_; ++i) {
    if (i + 1 < looks.size() && same_moment(looks[i], looks[i + 1])) continue;
    if (last_report_ && same_report(*last_report_, looks[i])) continue;
    last_report_ = looks[i];
    finished_ = platform::job_has_ended(looks[i].state);
    out.push_back(std::move(looks[i]));
  }
  return out;
}

}  // namespace tillora::printing
