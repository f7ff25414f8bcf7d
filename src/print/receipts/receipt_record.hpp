#pragma once
// The shell's own record of its receipts: which job each became and what
// became of it, kept in the data directory because the print system forgets
// finished jobs. Its text form, read as outside input, and its bounds.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "src/print/receipts/receipt_outcome.hpp"

namespace tillora::print {

inline constexpr std::size_t kKeptReceipts = 2000;
inline constexpr auto kKeptFor = std::chrono::hours(24 * 30);
// The largest record is well under a megabyte; a file this large is not one.
inline constexpr std::size_t kLargestRecordFile = 8 * 1024 * 1024;

struct ReceiptEntry {
  ReceiptOutcome outcome;
  // Where its job went, and the job attribute that finds the job again: a
  // random text, since other users of the print system can read it.
  std::string queue;
  std::string tag;
  // The printer's problems from before the job started, still present.
  std::vector<std::string> baseline;
  // The drawer kick's own job, once sent.
  std::optional<int> drawer_job;
  // Being handed to the print system: not settled whatever the state says.
  bool submitting = false;

  bool operator==(const ReceiptEntry&) const = default;
};

using ReceiptEntries = std::map<std::string, ReceiptEntry>;

// The entries of a record's text. An entry that does not read is left out
// and counted; a text that is not a record at all is an error.
struct ReadRecord {
  ReceiptEntries entries;
  std::size_t unreadable = 0;
};
Result<ReadRecord> parse_receipt_record(std::string_view text);
std::string format_receipt_record(const ReceiptEntries& entries);

// Drops settled receipts older than kKeptFor, then the oldest settled ones
// beyond kKeptReceipts. Receipts still going are always kept.
void bound_receipt_record(ReceiptEntries& entries, Clock::time_point now);

}  // namespace tillora::print
