/*
 * Builds IPP requests, sends them on a connection the caller holds, and turns the answers into
 * ids, snapshots or errors. Queries start from queue_request, go through send_request and must
 * pass succeeded before their attributes are read. A submission sends its request and its document
 * as separate steps, then collects the answer. Failures go to request_failure at once, because it
 * reads status that the connection and libcups keep from the latest exchange.
 */
#include "printing/cups_job_requests.hpp"

#include <array>
#include <string_view>

#include "printing/cups_session.hpp"
#include "printing/ipp_values.hpp"

namespace tillora::printing {

using platform::JobState;
using platform::PrintResult;
using platform::PrintSystemError;

namespace {

// Owns the option array libcups builds from a ticket. The array may move as it grows, so count and
// pointer are updated together; a copy would free it twice.
class Options {
 public:
  explicit Options(const platform::JobTicket& ticket) {
    // A name given twice keeps its last value: cupsAddOption replaces an option that is already
    // there.
    for (const auto& [name, value] : ticket.options) count_ = cupsAddOption(name.c_str(), value.c_str(), count_, &options_);
  }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  ~Options() { cupsFreeOptions(count_, options_); }

  void encode(ipp_t* request, ipp_tag_t group) const { cupsEncodeOptions2(request, count_, options_, group); }

 private:
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};

// Narrows the answer to the named attributes. The count comes from the array's type, so it cannot
// disagree with the list.
template <std::size_t N>
void ask_for(ipp_t* request, const std::array<const char*, N>& names) {
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(N), nullptr,
                names.data());
}

}  // namespace

IppMessage send_request(http_t* http, IppMessage request) {
  // cupsDoRequest takes the request over.
  return IppMessage(cupsDoRequest(http, request.release(), "/"));
}

IppMessage queue_request(ipp_op_t operation, const std::string& queue) {
  IppMessage request(ippNewRequest(operation));
  // ippNewRequest has already added the charset and language, which IPP wants ahead of the target
  // URI. The text is copied, so the temporary string may die here.
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(queue).c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// A missing answer counts as failure. Success codes sit at the low end of the IPP range, so an
// answer that ignored or substituted some attributes still passes.
bool succeeded(ipp_t* response) { return response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE; }

PrintSystemError request_failure(http_t* http, ipp_t* response) {
  if (!response) {
    // A server that answered over HTTP refused (not authorised, too large);
    // one that did not answer at all is unavailable.
    const http_status_t status = http ? httpGetStatus(http) : HTTP_STATUS_ERROR;
    // A 401 is reported as a refusal with its HTTP text. HTTP_STATUS_ERROR is negative and a 200
    // is below the bound, so both fall through to unavailable.
    if (status >= HTTP_STATUS_BAD_REQUEST) return {false, httpStatus(status)};
    // libcups may still hold the last request's success.
    const bool told = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastErrorString();
    return {true, told ? cupsLastErrorString() : "the print system did not answer in time"};
  }
  const std::string message = string_of(response, "status-message");
  return {false, message.empty() ? ippErrorString(ippGetStatusCode(response)) : message};
}

PrintResult<int> print_document(http_t* http, const platform::JobTicket& ticket,
                                std::span<const std::uint8_t> document) {
  IppMessage request = queue_request(IPP_OP_PRINT_JOB, ticket.queue);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, ticket.title.c_str());
  const Options options(ticket);
  // cupsEncodeOptions2 writes just the options that belong to the given group, which is why the
  // same list is encoded once for each group.
  options.encode(request.get(), IPP_TAG_OPERATION);
  // libcups names a format of its own when the options do not; the ticket's counts.
  if (ipp_attribute_t* format = ippFindAttribute(request.get(), "document-format", IPP_TAG_ZERO)) {
    ippDeleteAttribute(request.get(), format);
  }
  // Must stay ahead of the job encode: attributes go out in the order they were added, and the
  // operation group comes first in an IPP request.
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               ticket.format.c_str());
  // Options libcups does not know go out as job attributes, so the
  // program's own survive with the job.
  options.encode(request.get(), IPP_TAG_JOB);

  const std::string resource = "/printers/" + ticket.queue;
  // Request and document share one HTTP body, so a 300-byte request with a 5000-byte document
  // announces 5300.
  const std::size_t length = ippLength(request.get()) + document.size();
  // Unlike cupsDoRequest, cupsSendRequest leaves the request with its owner. Document bytes follow
  // only once the server has said to continue.
  if (cupsSendRequest(http, request.get(), resource.c_str(), length) == HTTP_STATUS_CONTINUE &&
      !document.empty()) {
    cupsWriteRequestData(http, reinterpret_cast<const char*>(document.data()), document.size());
  }
  // The answer tells, also when the server refused before taking the document.
  IppMessage response(cupsGetResponse(http, resource.c_str()));
  if (!succeeded(response.get())) return std::unexpected(request_failure(http, response.get()));
  ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
  if (!id) return std::unexpected(PrintSystemError{false, "the print system gave the job no id"});
  return ippGetInteger(id, 0);
}

PrintResult<std::optional<int>> find_job_with(http_t* http, const std::string& queue, const std::string& name,
                                              const std::string& value) {
  IppMessage request = queue_request(IPP_OP_GET_JOBS, queue);
  // By default the server lists only jobs that are not completed, so one that has already printed
  // would be missed.
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  ask_for(request.get(), std::array{"job-id", name.c_str()});
  IppMessage response = send_request(http, std::move(request));
  if (!succeeded(response.get())) return std::unexpected(request_failure(http, response.get()));

  std::optional<int> found;
  int job_id = 0;
  bool matches = false;
  // Each job is one group of attributes; a separator (no name) ends it.
  for (ipp_attribute_t* attr = ippFirstAttribute(response.get());; attr = ippNextAttribute(response.get())) {
    const char* attr_name = attr ? ippGetName(attr) : nullptr;
    if (!attr || !attr_name) {
      // The end of the list is treated like a separator, since the last job has none after it. The
      // highest id wins in any order: of matching jobs 12 and 15, 15 is kept.
      if (matches && (!found || job_id > *found)) found = job_id;
      job_id = 0;
      matches = false;
      if (!attr) break;
      continue;
    }
    // The answer's own operation attributes, such as its charset, come first and belong to no job.
    if (ippGetGroupTag(attr) != IPP_TAG_JOB) continue;
    const std::string_view attr_view = attr_name;
    if (attr_view == "job-id" && ippGetValueTag(attr) == IPP_TAG_INTEGER) {
      job_id = ippGetInteger(attr, 0);
    } else if (attr_view == name) {
      // One equal value among several is enough. Values that are not strings give null and never
      // match.
      for (int i = 0; i < ippGetCount(attr); ++i) {
        const char* text = ippGetString(attr, i, nullptr);
        if (text && value == text) matches = true;
      }
    }
  }
  // No match is a success holding an empty optional, distinct from a failed request.
  return found;
}

PrintResult<PrinterSnapshot> read_printer(http_t* http, const std::string& queue) {
  IppMessage request = queue_request(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
  ask_for(request.get(), std::array{"printer-state", "printer-state-reasons"});
  IppMessage response = send_request(http, std::move(request));
  if (!succeeded(response.get())) return std::unexpected(request_failure(http, response.get()));
  PrinterSnapshot printer;
  printer.reasons = printer_reasons_of(ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD));
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  // An answer without a state reads as not stopped.
  printer.stopped = state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  return printer;
}

PrintResult<JobSnapshot> read_job(http_t* http, const std::string& queue, int job_id) {
  IppMessage request = queue_request(IPP_OP_GET_JOB_ATTRIBUTES, queue);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ask_for(request.get(), std::array{"job-state", "job-state-reasons", "time-at-processing"});
  IppMessage response = send_request(http, std::move(request));
  // Tested before the general check, which would turn a job the server has forgotten into an
  // error.
  if (response && ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) {
    return JobSnapshot{JobState::gone, {}, 0};
  }
  if (!succeeded(response.get())) return std::unexpected(request_failure(http, response.get()));

  ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  // A state that is absent and one that job_state_of does not map both end as an error, not as a
  // guessed state.
  const auto job_state = state ? job_state_of(ippGetInteger(state, 0)) : std::nullopt;
  if (!job_state) return std::unexpected(PrintSystemError{false, "the print system gave the job no state"});
  JobSnapshot job;
  job.state = *job_state;
  job.reasons = job_reasons_of(ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD));
  ipp_attribute_t* started = ippFindAttribute(response.get(), "time-at-processing", IPP_TAG_INTEGER);
  // Until processing starts the server sends this attribute without an integer value, so the typed
  // lookup finds nothing and 0 stands for not started.
  job.started_at = started ? ippGetInteger(started, 0) : 0;
  return job;
}

}  // namespace tillora::printing
