#pragma once
// Reading IPP attributes into the program's own terms.
#include <cups/cups.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print_jobs.hpp"

namespace tillora::printing {

// "media-empty-error" → "media-empty", "offline-report" → "offline": callers
// care what is wrong, not how loudly the device says it.
std::string without_severity(std::string_view reason);

// The keywords of a reasons attribute, "none" left out; printer reasons also
// lose their severity suffix.
std::vector<std::string> job_reasons_of(ipp_attribute_t* reasons);
std::vector<std::string> printer_reasons_of(ipp_attribute_t* reasons);

std::optional<platform::JobState> job_state_of(int ipp_job_state);

// The printer URI that names `queue` on whichever server the request goes to.
std::string printer_uri(const std::string& queue);

// The first value of a text-like attribute of `message`, or empty.
std::string string_of(ipp_t* message, const char* name);

}  // namespace tillora::printing
