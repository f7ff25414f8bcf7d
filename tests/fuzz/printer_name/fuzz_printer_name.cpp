// Printer names as the print system may report them.
#include <cstdint>
#include <string>
#include <string_view>

#include "src/print/printer_name.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace print = tillora::print;

// Both properties compare the function with itself, so arbitrary bytes serve as input and no list
// of expected names is needed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string normalised = print::normalise_printer_name(name);
  FUZZ_CHECK(print::normalise_printer_name(normalised) == normalised);
  FUZZ_CHECK(print::printer_name_is_usable(normalised) == print::printer_name_is_usable(name));

  tillora::platform::PrinterState state;
  // Apart from the name, the fields set here describe a printer ready for work, so the name alone
  // must decide the outcome.
  state.reachable = true;
  state.printer_count = 1;
  state.default_display_name = std::string(name);
  state.default_accepting_jobs = true;
  FUZZ_CHECK(print::default_printer_is_usable(state) == print::printer_name_is_usable(name));
  return 0;
}
