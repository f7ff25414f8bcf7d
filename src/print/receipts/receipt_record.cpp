/*
 * Reads and writes the receipt record's JSON text and keeps the table within its bounds. An entry
 * is the page's form from outcome_json plus the fields needed to find and follow the job again, so
 * a key renamed there must be renamed in read_entry too. Reading is strict about the record as a
 * whole but drops a bad entry alone, and bounding removes settled entries only.
 */
#include "src/print/receipts/receipt_record.hpp"

#include <algorithm>

#include "src/print/receipts/receipt_id.hpp"

namespace tillora::print {
namespace {

using Json = nlohmann::json;

constexpr int kRecordVersion = 1;

// An entry being submitted may still show a final state from before, so the flag has to be checked
// as well.
bool settled(const ReceiptEntry& entry) { return !entry.submitting && is_settled(entry.outcome); }

// A wrong type reads the same as a missing key. Numbers must fit a non-negative int: -1 and
// 2147483648 both give nothing instead of a wrapped value.
template <typename T>
std::optional<T> member(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (found->is_string()) return found->get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (found->is_boolean()) return found->get<bool>();
  } else {
    if (found->is_number_integer() && *found >= 0 && *found <= std::numeric_limits<int>::max())
      return found->get<int>();
  }
  return std::nullopt;
}

std::optional<ReceiptEntry> read_entry(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  ReceiptEntry entry;
  auto& outcome = entry.outcome;
  const auto id = member<std::string>(item, "receiptId");
  const auto state = member<std::string>(item, "state");
  const auto at = member<std::string>(item, "at");
  // Without an id, a state and a time the entry could be neither looked up, reported nor aged, so
  // these three are required.
  if (!id || !is_receipt_id(*id) || !state || !at) return std::nullopt;
  outcome.receipt_id = *id;
  const auto parsed_state = state_from_name(*state);
  const auto parsed_at = parse_time(*at);
  if (!parsed_state || !parsed_at) return std::nullopt;
  outcome.state = *parsed_state;
  outcome.at = *parsed_at;
  outcome.reason = member<std::string>(item, "reason");
  outcome.last_known_reason = member<std::string>(item, "lastKnownReason");
  outcome.job_id = member<int>(item, "jobId");
  outcome.attempts = member<int>(item, "attempts").value_or(0);
  if (const auto retry = member<std::string>(item, "retryAt")) outcome.retry_at = parse_time(*retry);
  if (const auto drawer = member<std::string>(item, "drawer")) {
    outcome.drawer = drawer_from_name(*drawer);
    // An unknown drawer state drops the entry; left empty, it would read as if no drawer had been
    // asked for.
    if (!outcome.drawer) return std::nullopt;
  }
  outcome.earlier_may_have_printed = member<bool>(item, "earlierMayHavePrinted").value_or(false);
  entry.queue = member<std::string>(item, "queue").value_or("");
  entry.tag = member<std::string>(item, "tag").value_or("");
  entry.drawer_job = member<int>(item, "drawerJob");
  entry.submitting = member<bool>(item, "submitting").value_or(false);
  if (const auto baseline = item.find("baseline"); baseline != item.end() && baseline->is_array()) {
    for (const auto& reason : *baseline)
      if (reason.is_string()) entry.baseline.push_back(reason.get<std::string>());
  }
  return entry;
}

}  // namespace

Result<ReadRecord> parse_receipt_record(std::string_view text) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const std::exception&) {
    return fail("the receipt record is not JSON");
  }
  // The lookup is made only on an object, since find by key on an array or number finds nothing
  // useful; the order of the checks below relies on this.
  const auto version = root.is_object() ? root.find("version") : root.end();
  if (!root.is_object() || version == root.end() || !version->is_number_integer() || *version != kRecordVersion ||
      !root.contains("receipts") || !root["receipts"].is_array())
    return fail("the receipt record is not a table of receipts");
  ReadRecord read;
  for (const auto& item : root["receipts"]) {
    auto entry = read_entry(item);
    if (!entry) {
      ++read.unreadable;
      continue;
    }
    auto id = entry->outcome.receipt_id;
    // When an id appears twice, the later entry replaces the earlier one.
    read.entries.insert_or_assign(std::move(id), std::move(*entry));
  }
  return read;
}

std::string format_receipt_record(const ReceiptEntries& entries) {
  Json receipts = Json::array();
  for (const auto& [id, entry] : entries) {
    Json item = outcome_json(entry.outcome);
    if (!entry.queue.empty()) item["queue"] = entry.queue;
    if (!entry.tag.empty()) item["tag"] = entry.tag;
    if (!entry.baseline.empty()) item["baseline"] = entry.baseline;
    if (entry.drawer_job) item["drawerJob"] = *entry.drawer_job;
    if (entry.submitting) item["submitting"] = true;
    receipts.push_back(std::move(item));
  }
  return Json{{"version", kRecordVersion}, {"receipts", std::move(receipts)}}.dump(1, ' ', false,
                                                                                   Json::error_handler_t::replace);
}

void bound_receipt_record(ReceiptEntries& entries, Clock::time_point now) {
  std::erase_if(entries, [&](const auto& item) {
    // An entry exactly kKeptFor old stays, and so does one dated in the future after the clock was
    // set back, since its age is negative.
    return settled(item.second) && now - item.second.outcome.at > kKeptFor;
  });
  if (entries.size() <= kKeptReceipts) return;
  std::vector<ReceiptEntries::iterator> finished;
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (settled(it->second)) finished.push_back(it);
  std::ranges::sort(finished, {}, [](const auto& it) { return it->second.outcome.at; });
  // Receipts still going count towards the size but are not erased: with 2003 entries of which 2
  // are settled, the excess is 3, both settled ones go and 2001 remain.
  const std::size_t excess = entries.size() - kKeptReceipts;
  // Erasing from a map leaves iterators to its other elements valid, so the collected ones can be
  // used in turn.
  for (std::size_t i = 0; i < std::min(excess, finished.size()); ++i) entries.erase(finished[i]);
}

}  // namespace tillora::print
