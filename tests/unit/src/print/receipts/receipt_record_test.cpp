/*
 * Checks the text form in which receipt entries are kept and the limits on how many stay. Entries
 * are formatted and parsed back, damaged text is parsed to see what is refused as a whole and what
 * costs one entry, and an overfull set is trimmed. The bounding test is handed a fixed current
 * time, so ages do not depend on the real clock.
 */
#include <gtest/gtest.h>

#include "src/print/receipts/receipt_record.hpp"

namespace tillora::print {
namespace {

ReceiptEntry entry(std::string id, ReceiptState state, Clock::time_point at) {
  ReceiptEntry e;
  e.outcome.receipt_id = std::move(id);
  e.outcome.state = state;
  // The written time carries milliseconds only, so anything finer would be lost and the entry
  // would not compare equal after reading.
  e.outcome.at = std::chrono::time_point_cast<std::chrono::milliseconds>(at);
  return e;
}

const auto kNow = Clock::from_time_t(1798191005);

TEST(ReceiptRecordText, ReadsBackWhatItWrote) {
  ReceiptEntries entries;
  auto going = entry("R-1", ReceiptState::waiting, kNow);
  going.outcome.reason = "media-empty";
  going.outcome.last_known_reason = "offline";
  going.outcome.job_id = 41;
  going.outcome.attempts = 2;
  going.outcome.drawer = DrawerState::pending;
  going.queue = "receipt";
  going.tag = "00ff";
  going.baseline = {"offline"};
  entries.emplace("R-1", going);
  // Sets the two flags that the first entry leaves at their defaults, so both values of each make
  // the round trip.
  auto submitting = entry("R-2", ReceiptState::unavailable, kNow);
  submitting.submitting = true;
  submitting.outcome.earlier_may_have_printed = true;
  entries.emplace("R-2", submitting);
  auto read = parse_receipt_record(format_receipt_record(entries));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->unreadable, 0u);
  EXPECT_EQ(read->entries, entries);
}

TEST(ReceiptRecordText, ATextThatIsNoRecordIsAnError) {
  // A version of 1.0 is refused although it equals 1, so the number must be written as an integer.
  for (const char* text : {"", "{", "[]", "null", R"({"version":2,"receipts":[]})", R"({"version":1})",
                           R"({"version":1,"receipts":{}})",
                           R"({"version":1e43,"receipts":[]})", R"({"version":1.0,"receipts":[]})", "\xEF\xBB\xBF{}"})
    EXPECT_FALSE(parse_receipt_record(text)) << text;
}

// One damaged entry costs that entry, not the rest of the record.
TEST(ReceiptRecordText, AnEntryThatDoesNotReadIsLeftOutAndCounted) {
  const char* text = R"({"version":1,"receipts":[
    {"receiptId":"R-1","state":"printed","attempts":1,"at":"2026-12-25T09:30:05.000Z","jobId":3},
    {"receiptId":"bad id","state":"printed","attempts":1,"at":"2026-12-25T09:30:05.000Z"},
    {"receiptId":"R-3","state":"exploded","attempts":1,"at":"2026-12-25T09:30:05.000Z"},
    {"receiptId":"R-4","state":"printed","attempts":1,"at":"yesterday"},
    {"receiptId":"R-5","state":"printed","attempts":1,"at":"2026-12-25T09:30:05.000Z","drawer":"ajar"},
    "R-6",
    {"receiptId":"R-7","state":"failed","attempts":-4,"jobId":"x","at":"2026-12-25T09:30:05.000Z"}
  ]})";
  auto read = parse_receipt_record(text);
  ASSERT_TRUE(read) << read.error();
  // The five are the id with a space, the unknown state, the unreadable time, the unknown drawer
  // word and the bare string.
  EXPECT_EQ(read->unreadable, 5u);
  ASSERT_EQ(read->entries.size(), 2u);
  EXPECT_EQ(read->entries.at("R-1").outcome.job_id, 3);
  // Members of the wrong kind are as good as absent.
  EXPECT_EQ(read->entries.at("R-7").outcome.attempts, 0);
  EXPECT_FALSE(read->entries.at("R-7").outcome.job_id);
}

TEST(ReceiptRecordBounds, DropsOldAndSurplusSettledReceiptsButNeverOnesStillGoing) {
  ReceiptEntries entries;
  entries.emplace("old", entry("old", ReceiptState::printed, kNow - kKeptFor - std::chrono::hours(1)));
  // Stopped is not settled, so this entry outlives the age limit that removes the one above.
  entries.emplace("old-going", entry("old-going", ReceiptState::stopped, kNow - kKeptFor - std::chrono::hours(1)));
  for (std::size_t i = 0; i < kKeptReceipts + 10; ++i) {
    const auto id = "R-" + std::to_string(i);
    // Ages fall from kKeptReceipts + 10 seconds for R-0 to one second for the last, so a lower
    // number means an older receipt.
    entries.emplace(id, entry(id, ReceiptState::printed, kNow - std::chrono::seconds(kKeptReceipts + 10 - i)));
  }
  bound_receipt_record(entries, kNow);
  // The limit counts unsettled entries too: kKeptReceipts + 10 recent ones plus old-going is 11
  // too many, so R-0 to R-10 go.
  EXPECT_EQ(entries.size(), kKeptReceipts);
  EXPECT_FALSE(entries.contains("old"));
  EXPECT_TRUE(entries.contains("old-going"));
  // The oldest settled ones went: room was made for the one still going.
  for (std::size_t i = 0; i < 11; ++i) EXPECT_FALSE(entries.contains("R-" + std::to_string(i))) << i;
  EXPECT_TRUE(entries.contains("R-11"));
  EXPECT_TRUE(entries.contains("R-" + std::to_string(kKeptReceipts + 9)));
}

}  // namespace
}  // namespace tillora::print
