/*
 * Splits the flat attribute list of a response into one PrintEvent per event group. events_of
 * walks the attributes in order and passes those of event groups to an EventReader, which fills a
 * single event until a separator or a change of group makes it hand that event over and start
 * afresh. An attribute whose name the reader does not know is skipped, but still counts as a sign
 * that an event was there.
 */
#include "printing/print_events.hpp"

#include <string_view>

#include "printing/ipp_values.hpp"

namespace tillora::printing {

namespace {

class EventReader {
 public:
  void take(ipp_attribute_t* attr) {
    const std::string_view name = ippGetName(attr);
    any_ = true;
    if (name == "notify-sequence-number") {
      event_.sequence = ippGetInteger(attr, 0);
    } else if (name == "printer-name") {
      const char* text = ippGetString(attr, 0, nullptr);
      event_.printer = text ? text : "";
    } else if (name == "printer-state") {
      event_.printer_state.stopped = ippGetInteger(attr, 0) == IPP_PSTATE_STOPPED;
    } else if (name == "printer-state-reasons") {
      event_.printer_state.reasons = printer_reasons_of(attr);
    } else if (name == "notify-job-id") {
      event_.job_id = ippGetInteger(attr, 0);
    } else if (name == "job-state") {
      job_state_ = job_state_of(ippGetInteger(attr, 0));
    } else if (name == "job-state-reasons") {
      job_reasons_ = job_reasons_of(attr);
    } else if (name == "printer-up-time") {
      // cupsd stamps each event with the time it happened, in seconds.
      event_.at = std::chrono::system_clock::from_time_t(ippGetInteger(attr, 0));
    } else if (name == "notify-text") {
      const char* text = ippGetString(attr, 0, nullptr);
      event_.text = text ? text : "";
    }
  }

  // Hands over the event read so far, if it was one, and starts the next.
  void finish(std::vector<PrintEvent>& events) {
    // Separators in a row, or groups before the first event, add nothing to the list.
    if (any_) {
      // State and reasons are separate attributes that may come in either order, so they are
      // joined only once the event is complete. Without both a job id and a known state the event
      // gets no job state, even if reasons came.
      if (event_.job_id && job_state_) event_.job_state = JobSnapshot{*job_state_, std::move(job_reasons_), 0};
      events.push_back(std::move(event_));
    }
    *this = EventReader{};
  }

 private:
  bool any_ = false;
  PrintEvent event_;
  std::optional<platform::JobState> job_state_;
  std::vector<std::string> job_reasons_;
};

}  // namespace

std::vector<PrintEvent> events_of(ipp_t* response) {
  std::vector<PrintEvent> events;
  EventReader reader;
  ipp_tag_t group = IPP_TAG_ZERO;
  for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
    // A separator (no name) or a change of group ends an event.
    if (!ippGetName(attr) || ippGetGroupTag(attr) != group) {
      reader.finish(events);
      group = ippGetGroupTag(attr);
    }
    if (ippGetName(attr) && group == IPP_TAG_EVENT_NOTIFICATION) reader.take(attr);
  }
  // The list may end without a separator, so the last event is handed over here.
  reader.finish(events);
  return events;
}

}  // namespace tillora::printing
