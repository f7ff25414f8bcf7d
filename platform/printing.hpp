#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace tillora::platform {

// A printer's default paper.
struct MediaSize {
  std::string name;
  double width_mm = 0;
  double height_mm = 0;
};

// The system's printers as far as silent printing cares, read afresh each time.
struct PrinterState {
  bool reachable = false;            // the print system answered in time
  std::size_t printer_count = 0;
  std::optional<std::string> default_display_name;  // info text, else queue name
  bool default_accepting_jobs = false;
  // Read in the same visit, so that printing needs no second one.
  std::optional<MediaSize> default_media;
};

enum class PrintStart {
  started,  // handed to the print system
  failed,   // the print operation reported failure while starting
};

}  // namespace tillora::platform
