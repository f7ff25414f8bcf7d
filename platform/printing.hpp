#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tillora::platform {

// A printer's default paper.
struct MediaSize {
  std::string name;
  double width_mm = 0;
  double height_mm = 0;
};

// The paper lengths a roll printer cuts to, at its default media's width.
struct LengthRange {
  double min_mm = 0;
  double max_mm = 0;
};

// The system's printers as far as printing cares, read afresh each time.
struct PrinterState {
  bool reachable = false;            // the print system answered in time
  std::size_t printer_count = 0;
  std::optional<std::string> default_display_name;  // info text, else queue name
  bool default_accepting_jobs = false;
  // Read in the same visit, so that printing needs no second one.
  std::optional<MediaSize> default_media;
  // The default destination's queue name, which jobs are sent to.
  std::optional<std::string> default_queue;
  // Set when the default printer takes pages of any length in a range (a
  // roll), so that a receipt's paper can follow its content.
  std::optional<LengthRange> custom_lengths;
};

// The page a receipt is rendered on: `width_mm` wide, one page as long as the
// content, but never shorter than `min_length_mm`; content longer than
// `max_length_mm` (0: no limit) goes on further pages of that length.
struct ReceiptPage {
  double width_mm = 80;
  double min_length_mm = 0;
  double max_length_mm = 0;
};

// A receipt rendered to a PDF document.
struct RenderedPdf {
  std::vector<std::uint8_t> bytes;
  double page_length_mm = 0;  // the first page's
};

enum class PrintStart {
  started,  // handed to the print system
  failed,   // the print operation reported failure while starting
};

}  // namespace tillora::platform
