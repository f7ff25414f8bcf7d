/*
 * Turns raw CUPS attributes and numbers into strings, keyword lists and job states, and builds the
 * URI by which a request names its queue. Both public reason readers go through one helper and
 * differ only in whether severity suffixes are cut. A missing attribute or a null value reads as
 * an empty result, and a state number outside the listed ones as no state.
 */
#include "printing/ipp_values.hpp"

#include <array>

namespace tillora::printing {

using platform::JobState;

std::string without_severity(std::string_view reason) {
  for (const std::string_view suffix : {"-error", "-warning", "-report"}) {
    // The strict comparison keeps a keyword that is nothing but a suffix: "-error" stays as it is
    // instead of becoming empty.
    if (reason.size() > suffix.size() && reason.ends_with(suffix)) {
      reason.remove_suffix(suffix.size());
      // One suffix at most is cut, so "x-report-error" becomes "x-report".
      break;
    }
  }
  return std::string(reason);
}

namespace {

std::vector<std::string> keywords_of(ipp_attribute_t* reasons, bool strip) {
  std::vector<std::string> out;
  for (int i = 0; reasons && i < ippGetCount(reasons); ++i) {
    const char* value = ippGetString(reasons, i, nullptr);
    if (!value || std::string_view(value) == "none") continue;
    out.push_back(strip ? without_severity(value) : std::string(value));
  }
  return out;
}

}  // namespace

std::vector<std::string> job_reasons_of(ipp_attribute_t* reasons) { return keywords_of(reasons, false); }

std::vector<std::string> printer_reasons_of(ipp_attribute_t* reasons) { return keywords_of(reasons, true); }

std::optional<JobState> job_state_of(int ipp_job_state) {
  switch (ipp_job_state) {
    case IPP_JSTATE_PENDING: return JobState::pending;
    case IPP_JSTATE_HELD: return JobState::held;
    case IPP_JSTATE_PROCESSING: return JobState::processing;
    case IPP_JSTATE_STOPPED: return JobState::stopped;
    case IPP_JSTATE_CANCELED: return JobState::cancelled;
    case IPP_JSTATE_ABORTED: return JobState::aborted;
    case IPP_JSTATE_COMPLETED: return JobState::completed;
    default: return std::nullopt;
  }
}

std::string printer_uri(const std::string& queue) {
  std::array<char, HTTP_MAX_URI> uri{};
  // Encoding is on for every part, so a space in the queue name goes out as %20.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr, "localhost",
                   ippPort(), "/printers/%s", queue.c_str());
  return uri.data();
}

std::string string_of(ipp_t* message, const char* name) {
  ipp_attribute_t* attribute = ippFindAttribute(message, name, IPP_TAG_ZERO);
  const char* value = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
  return value ? value : "";
}

}  // namespace tillora::printing
