#pragma once
// The events in a Get-Notifications answer.
#include <cups/cups.h>

#include <vector>

#include "printing/print_observations.hpp"

namespace tillora::printing {

std::vector<PrintEvent> events_of(ipp_t* response);

}  // namespace tillora::printing
