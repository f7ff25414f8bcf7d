// The receipt record as found on disk: whatever reads must write back as a
// record that reads again to the same receipts.
#include <cstdint>
#include <string_view>

#include "src/print/receipts/receipt_id.hpp"
#include "src/print/receipts/receipt_record.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace print = tillora::print;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = print::parse_receipt_record(text);
  if (!read) return 0;
  const auto again = print::parse_receipt_record(print::format_receipt_record(read->entries));
  FUZZ_CHECK(again && again->unreadable == 0);
  FUZZ_CHECK(again->entries.size() == read->entries.size());
  for (const auto& [id, entry] : read->entries) FUZZ_CHECK(print::is_receipt_id(id));
  return 0;
}
