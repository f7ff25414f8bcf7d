#pragma once
// The single requests that submit, find and look at jobs and their printers,
// each on a session the caller opened, so that its budget bounds them.
#include <cups/cups.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/print_jobs.hpp"
#include "printing/cups_session.hpp"
#include "printing/print_observations.hpp"

namespace tillora::printing {

// Print-Job: the ticket's options go with the job as attributes, the
// program's own ones included.
platform::PrintResult<int> print_document(http_t* http, const platform::JobTicket& ticket,
                                          std::span<const std::uint8_t> document);

// The newest job on `queue` whose attribute `name` has the value `value`.
platform::PrintResult<std::optional<int>> find_job_with(http_t* http, const std::string& queue, const std::string& name,
                                                        const std::string& value);

platform::PrintResult<PrinterSnapshot> read_printer(http_t* http, const std::string& queue);

// A job the server no longer knows reads as JobState::gone.
platform::PrintResult<JobSnapshot> read_job(http_t* http, const std::string& queue, int job_id);

// A request about `queue`, on behalf of this process's user.
IppMessage queue_request(ipp_op_t operation, const std::string& queue);

// Sends `request` and answers the server's answer, none when there is none.
IppMessage send_request(http_t* http, IppMessage request);

bool succeeded(ipp_t* response);

// What went wrong with a request whose answer, if any, is `response`: no
// answer at all means the print system is unavailable, an answer a refusal.
platform::PrintSystemError request_failure(http_t* http, ipp_t* response);

}  // namespace tillora::printing
