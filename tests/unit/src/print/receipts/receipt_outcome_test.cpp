/*
 * Checks how a print job's report becomes a receipt outcome and how that outcome is put into text.
 * A table of reports goes through read_job together with a baseline, the printer reasons already
 * known, which separates old problems from new ones. The other tests build their input by hand and
 * cover the id rule, the questions asked of a state, the time format and the JSON form. The tests
 * share no state and need no printer, and their times are fixed numbers, so results do not depend
 * on the day they run.
 */
#include <gtest/gtest.h>

#include "src/print/receipts/receipt_id.hpp"
#include "src/print/receipts/receipt_outcome.hpp"

namespace tillora::print {
namespace {

using platform::JobReport;
using platform::JobState;
using Reasons = std::vector<std::string>;

TEST(ReceiptId, FollowsTheCharacterAndLengthRule) {
  // The length limit is inclusive: 64 characters pass and 65 fail. The last string needs its
  // explicit length of 3 because a zero byte follows the R, and a plain conversion from const
  // char* would end there. In the one before it, the c is written as \x63 because a literal c
  // would be read as another hex digit of \xA9.
  const std::pair<std::string, bool> cases[] = {
      {"R-1001", true},
      {"sale:2026-12-21.0042_a", true},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
      {"", false},
      {"R 1001", false},
      {"R/1001", false},
      {"r\xC3\xA9\x63u", false},
      {std::string("R\0001", 3), false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(is_receipt_id(id), valid) << id;
}

struct ReadingCase {
  const char* name;
  JobReport report;
  // Printer reasons known beforehand. One that is also in the report counts as old and does not
  // make the receipt wait.
  Reasons baseline;
  ReceiptState state;
  // Empty means the reading must carry no reason, not that the reason goes unchecked.
  std::optional<std::string> reason;
  std::optional<std::string> last_known;
};

class JobReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(JobReading, GivesTheReceiptStateAndWhoseReasonItIs) {
  const auto& c = GetParam();
  const auto reading = read_job(c.report, c.baseline);
  // Comparing names rather than enum values makes a failure print the state's word.
  EXPECT_EQ(state_name(reading.state), state_name(c.state));
  EXPECT_EQ(reading.reason, c.reason);
  EXPECT_EQ(reading.last_known_reason, c.last_known);
}

// Printer and job reasons stay in separate lists because read_job weighs them differently: a held
// job whose own list says resources-are-not-ready is retrying, yet the reason given is the
// printer's offline. The job id is a filler that no reading is compared on.
JobReport report(JobState state, Reasons printer = {}, Reasons job = {}, bool stopped = false) {
  JobReport r;
  r.job_id = 7;
  r.state = state;
  r.printer_reasons = std::move(printer);
  r.job_reasons = std::move(job);
  r.printer_stopped = stopped;
  return r;
}

// In NewProblemBesideAnOldOne the report has media-empty and cover-open and the baseline has
// media-empty, so cover-open is the reason for waiting and media-empty is only last known. A
// reason such as connecting-to-device is not a problem and yields none. An aborted job takes the
// printer's reason first and falls back to aborted, while a stopped queue gives the job's
// printer-stopped over the printer's paused. Case names become part of the test names, so they
// must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Receipts, JobReading,
    ::testing::Values(
        ReadingCase{"Pending", report(JobState::pending), {}, ReceiptState::queued, {}, {}},
        ReadingCase{"Processing", report(JobState::processing, {"connecting-to-device"}), {},
                    ReceiptState::printing, {}, {}},
        ReadingCase{"PaperOut", report(JobState::processing, {"media-empty"}), {}, ReceiptState::waiting,
                    "media-empty", {}},
        ReadingCase{"OldPaperOutIsOnlyLastKnown", report(JobState::processing, {"media-empty"}), {"media-empty"},
                    ReceiptState::printing, {}, "media-empty"},
        ReadingCase{"NewProblemBesideAnOldOne", report(JobState::processing, {"media-empty", "cover-open"}),
                    {"media-empty"}, ReceiptState::waiting, "cover-open", "media-empty"},
        ReadingCase{"PendingOnAnOfflinePrinter", report(JobState::pending, {"offline"}), {}, ReceiptState::waiting,
                    "offline", {}},
        ReadingCase{"HeldForRetry", report(JobState::held, {"offline"}, {"resources-are-not-ready"}), {},
                    ReceiptState::retrying, "offline", {}},
        ReadingCase{"HeldByHand", report(JobState::held, {}, {"job-hold-until-specified"}), {},
                    ReceiptState::stopped, "job-hold-until-specified", {}},
        ReadingCase{"QueueStopped", report(JobState::pending, {"paused"}, {"printer-stopped"}, true), {},
                    ReceiptState::stopped, "printer-stopped", {}},
        ReadingCase{"JobStopped", report(JobState::stopped), {}, ReceiptState::stopped, "job-stopped", {}},
        // Finished jobs carry a wrong reason of their own; the state decides.
        ReadingCase{"Completed", report(JobState::completed, {}, {"processing-to-stop-point"}), {},
                    ReceiptState::printed, {}, {}},
        ReadingCase{"CompletedBesideAStaleProblem", report(JobState::completed, {"media-empty"}), {"media-empty"},
                    ReceiptState::printed, {}, "media-empty"},
        ReadingCase{"AbortedAfterPaperOut", report(JobState::aborted, {"media-empty"}, {"processing-to-stop-point"}),
                    {}, ReceiptState::failed, "media-empty", {}},
        ReadingCase{"AbortedWithNothingSaid", report(JobState::aborted, {}, {"processing-to-stop-point"}), {},
                    ReceiptState::failed, "aborted", {}},
        ReadingCase{"Cancelled", report(JobState::cancelled), {}, ReceiptState::cancelled, {}, {}},
        ReadingCase{"Gone", report(JobState::gone), {}, ReceiptState::failed, "job-gone", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobReadingBaseline, AReasonThatLeftThePrinterCountsAsNewWhenItReturns) {
  Reasons baseline{"media-empty", "offline"};
  // Keeps the baseline reasons the printer still gives, here offline alone. Were media-empty left
  // in, the report below would read as printing with an old problem instead of waiting.
  baseline = still_present(baseline, {"offline"});
  EXPECT_EQ(baseline, Reasons{"offline"});
  EXPECT_EQ(read_job(report(JobState::processing, {"media-empty"}), baseline).state, ReceiptState::waiting);
}

TEST(ReceiptStates, OnlyAReceiptThatNeverReachedThePrinterCountsAsNothingPrinted) {
  for (auto state : {ReceiptState::no_printer, ReceiptState::unavailable}) EXPECT_TRUE(nothing_printed(state));
  // Failed and cancelled belong here because a job can end that way with part of it already on
  // paper.
  for (auto state : {ReceiptState::failed, ReceiptState::cancelled, ReceiptState::printed, ReceiptState::printing})
    EXPECT_FALSE(nothing_printed(state));
}

TEST(ReceiptStates, ADrawerStillToOpenKeepsAPrintedReceiptUnsettled) {
  ReceiptOutcome outcome;
  outcome.state = ReceiptState::printed;
  outcome.drawer = DrawerState::pending;
  EXPECT_FALSE(is_settled(outcome));
  outcome.drawer = DrawerState::opened;
  EXPECT_TRUE(is_settled(outcome));
}

TEST(ReceiptTimes, AreWrittenInUtcToTheMillisecondAndReadBack) {
  // from_time_t yields whole seconds, so the added 123 milliseconds are what exercises the
  // fraction.
  const auto time = Clock::from_time_t(1798191005) + std::chrono::milliseconds(123);
  EXPECT_EQ(format_time(time), "2026-12-25T09:30:05.123Z");
  EXPECT_EQ(parse_time(format_time(time)), time);
  // The format is exact: milliseconds and the closing Z are required. Year 8536 is well formed but
  // refused; a 64-bit count of nanoseconds since 1970 ends in 2262. The last two have the right
  // length but put a minus sign where a digit belongs, which a lenient number parser would accept.
  for (const char* bad : {"", "2026-12-25T09:30:05Z", "2026-12-25 09:30:05.123Z", "2026-12-25T09:30:05.123+",
                          "8536-12-21T09:30:05.000Z", "2026-13-25T09:30:05.123Z", "2026-12-25T24:30:05.123Z",
                          "2026-12-25T09:30:05.-12Z", "-026-12-25T09:30:05.123Z"})
    EXPECT_FALSE(parse_time(bad)) << bad;
}

TEST(ReceiptOutcomeJson, NamesOnlyWhatIsKnown) {
  ReceiptOutcome outcome;
  outcome.receipt_id = "R-1";
  outcome.state = ReceiptState::retrying;
  outcome.reason = "offline";
  outcome.job_id = 12;
  outcome.attempts = 2;
  outcome.at = Clock::from_time_t(1798191005);
  outcome.retry_at = outcome.at + std::chrono::seconds(30);
  // Comparing the whole object also proves that members left at their defaults, such as the
  // drawer, are not written.
  EXPECT_EQ(outcome_json(outcome), (nlohmann::json{{"receiptId", "R-1"},
                                                   {"state", "retrying"},
                                                   {"reason", "offline"},
                                                   {"jobId", 12},
                                                   {"attempts", 2},
                                                   {"at", "2026-12-25T09:30:05.000Z"},
                                                   {"retryAt", "2026-12-25T09:30:35.000Z"}}));
  outcome.retry_at.reset();
  outcome.reason.reset();
  outcome.state = ReceiptState::queued;
  outcome.drawer = DrawerState::pending;
  outcome.earlier_may_have_printed = true;
  const auto json = outcome_json(outcome);
  EXPECT_EQ(json["drawer"], "pending");
  EXPECT_EQ(json["earlierMayHavePrinted"], true);
  EXPECT_FALSE(json.contains("reason"));
  // Absence is tested with contains because indexing a const json object with a missing key is
  // undefined.
  EXPECT_FALSE(json.contains("retryAt"));
  // A print system's message that is not UTF-8 still makes an outcome the page can be sent.
  outcome.reason = "Drucker \xff offline";
  // The invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD. By default dump throws on
  // invalid UTF-8, so the replacement has to happen before it.
  EXPECT_EQ(outcome_json(outcome)["reason"], "Drucker \xEF\xBF\xBD offline");
  EXPECT_NO_THROW(outcome_json(outcome).dump());
}

}  // namespace
}  // namespace tillora::print
