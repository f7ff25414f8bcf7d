// Jobs through libcups against a private daemon whose queues print to fake
// devices: what a watch hears of each way a device can fail under each error
// policy, finding a job again by the program's own attribute, the bytes and
// the paper length the device receives, and the watcher's manners (a frozen
// daemon, silence while idle, many jobs at once, one subscription).
#include <cups/cups.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <thread>

#include "printing/cups_jobs.hpp"
#include "printing/cups_printers.hpp"
#include "tests/integration/cups/job_test_support.hpp"
#include "tests/integration/cups/private_print_system.hpp"

namespace tillora::printing {
namespace {

using namespace std::chrono_literals;
using platform::JobReport;
using platform::JobState;
using platform::JobTicket;
using test_support::ReportLog;
namespace fs = std::filesystem;

class PrintJobsTest : public test_support::PrivatePrintSystem {
 protected:
  // As the shell does at start: a daemon that closes a connection while a
  // document is being sent must cost the request, not the process.
  static void SetUpTestSuite() {
    PrivatePrintSystem::SetUpTestSuite();
    signal(SIGPIPE, SIG_IGN);
  }

  static JobTicket receipt_ticket(const std::string& queue, std::vector<std::pair<std::string, std::string>> options = {}) {
    return JobTicket{queue, "receipt", "application/pdf", std::move(options)};
  }

  static std::size_t access_log_lines() { return test_support::line_count(fs::path(dir_) / "log" / "access_log"); }

  static bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::ranges::find(values, value) != values.end();
  }
};

// One way a device behaves, under one error policy, and what a watch hears.
struct DeviceCase {
  const char* name;
  const char* behaviour;
  const char* policy;
  // The states in order, each run told once; a case that does not end by
  // itself is cancelled once these have been heard.
  std::vector<JobState> states;
  int attempts;
  const char* printer_reason;  // heard while the job was out, "" for none
  const char* final_job_reason;
  bool printer_stopped = false;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DeviceOutcomes : public PrintJobsTest, public ::testing::WithParamInterface<DeviceCase> {};

using enum JobState;

const DeviceCase device_cases[] = {
    {"ok", "ok", "retry-job", {pending, processing, completed}, 1, "", "job-completed-successfully"},
    {"slow", "slow/2", "retry-job", {pending, processing, completed}, 1, "", "job-completed-successfully"},
    {"paper_out_retried_then_aborted", "paper-out", "retry-job",
     {pending, processing, held, processing, held, processing, aborted}, 3, "media-empty", "aborted-by-system"},
    {"paper_out_once_retried_then_completed", "paper-out-once", "retry-job",
     {pending, processing, held, processing, completed}, 2, "media-empty", "job-completed-successfully"},
    {"paper_out_aborted", "paper-out", "abort-job", {pending, processing, aborted}, 1, "media-empty",
     "aborted-by-system"},
    // A job cancelled while it waits for a stopped printer gets no event, so
    // its real reason is never told.
    {"paper_out_stops_the_printer", "paper-out", "stop-printer", {pending, processing, pending, cancelled}, 1,
     "media-empty", "", true},
    {"offline_aborted", "offline", "abort-job", {pending, processing, aborted}, 1, "offline", "aborted-by-system"},
    {"offline_retried", "offline", "retry-job", {pending, processing, held, processing, held, processing, aborted}, 3,
     "offline", "aborted-by-system"},
    {"device_stops_the_printer", "stop", "retry-job", {pending, processing, pending, cancelled}, 1, "", "", true},
    // cups gives a job its device cancelled the reason it gives a user's cancel.
    {"device_cancels", "cancel", "retry-job", {pending, processing, cancelled}, 1, "", "job-canceled-by-user"},
    {"device_hangs", "hang", "abort-job", {pending, processing, cancelled}, 1, "", "job-canceled-by-user"},
};

TEST_P(DeviceOutcomes, WatchHearsEveryStateInOrderAndTheLastIsFinal) {
  const DeviceCase& c = GetParam();
  add_device_queue("till", c.behaviour);
  set_error_policy("till", c.policy);

  ReportLog log;
  CupsPrintJobs jobs;
  const auto job = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_TRUE(job) << job.error().message;
  jobs.watch("till", *job, log.sink());

  const bool ends_by_cancel = c.states.back() == cancelled && std::string_view(c.behaviour) != "cancel";
  if (ends_by_cancel) {
    const std::vector<JobState> before(c.states.begin(), c.states.end() - 1);
    ASSERT_TRUE(log.wait_until([&](const auto& reports) { return ReportLog::states_of(reports) == before; }, 20s))
        << test_support::describe(log.reports());
    ASSERT_TRUE(cupsCancelJob("till", *job));
  }
  ASSERT_TRUE(log.wait_final(40s)) << test_support::describe(log.reports());
  std::this_thread::sleep_for(600ms);  // nothing may follow the final report

  const auto reports = log.reports();
  SCOPED_TRACE(test_support::describe(reports));
  EXPECT_EQ(log.states(), c.states);
  EXPECT_EQ(reports.back().attempts, c.attempts);
  EXPECT_EQ(static_cast<std::size_t>(reports.back().attempts),
            test_support::line_count(device_file("till", *job, ".attempts")));
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].attempts, reports[i - 1].attempts);
  if (*c.final_job_reason) {
    EXPECT_TRUE(contains(reports.back().job_reasons, c.final_job_reason));
  }
  for (const JobReport& report : reports) EXPECT_FALSE(contains(report.job_reasons, "processing-to-stop-point"));

  const bool reason_heard = std::ranges::any_of(reports, [&](const JobReport& report) {
    return report.state == processing && contains(report.printer_reasons, c.printer_reason);
  });
  EXPECT_EQ(reason_heard, *c.printer_reason != '\0');
  const bool stopped_heard = std::ranges::any_of(reports, [](const JobReport& report) {
    return report.state == pending && report.printer_stopped && contains(report.job_reasons, "printer-stopped");
  });
  EXPECT_EQ(stopped_heard, c.printer_stopped);

  const auto received = log.received_at();
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].state != held) {
      EXPECT_FALSE(reports[i].retry_at);
      continue;
    }
    // The daemon announces the hold of a failed job as its JobRetryInterval
    // (2 s here), stamped to the second.
    ASSERT_TRUE(reports[i].retry_at);
    EXPECT_GT(*reports[i].retry_at, received[i] - 1s);
    EXPECT_LT(*reports[i].retry_at, received[i] + 3s);
  }
}

INSTANTIATE_TEST_SUITE_P(PrivatePrintSystem, DeviceOutcomes, ::testing::ValuesIn(device_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A receipt printed while another job is watched may be over before its own
// watch begins; the watch still hears all of it, the short processing too.
TEST_F(PrintJobsTest, AJobWatchedLateWhileAnotherIsWatchedIsHeardInFull) {
  add_device_queue("till", "ok");
  ReportLog held_log;
  ReportLog late_log;
  CupsPrintJobs jobs;
  const auto held = jobs.submit(receipt_ticket("till", {{"job-hold-until", "indefinite"}}), test_support::receipt_pdf());
  ASSERT_TRUE(held) << held.error().message;
  jobs.watch("till", *held, held_log.sink());
  ASSERT_TRUE(held_log.wait_until([](const auto& reports) { return !reports.empty(); }, 5s));

  const auto late = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_TRUE(late);
  // Several looks pull the queue's events before the late watch begins.
  std::this_thread::sleep_for(800ms);
  jobs.watch("till", *late, late_log.sink());
  ASSERT_TRUE(late_log.wait_final()) << test_support::describe(late_log.reports());
  EXPECT_EQ(late_log.states(), (std::vector<JobState>{JobState::pending, JobState::processing, JobState::completed}))
      << test_support::describe(late_log.reports());
  EXPECT_EQ(held_log.states(), std::vector<JobState>{JobState::held});
}

// A job the daemon no longer knows (purged, or never there) is told once, as
// gone; a report may start the next watch from the watcher's own thread.
TEST_F(PrintJobsTest, UnknownJobIsGoneAndAReportMayStartAnotherWatch) {
  add_device_queue("till", "ok");
  ReportLog unknown_log;
  ReportLog next_log;
  CupsPrintJobs jobs;
  const auto job = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_TRUE(job);
  jobs.watch("till", *job + 1000, [&](const JobReport& report) {
    unknown_log.sink()(report);
    jobs.watch("till", *job, next_log.sink());
  });
  ASSERT_TRUE(unknown_log.wait_final(5s));
  ASSERT_TRUE(next_log.wait_final());
  std::this_thread::sleep_for(600ms);
  ASSERT_EQ(unknown_log.reports().size(), 1u);
  EXPECT_EQ(unknown_log.reports().front().state, JobState::gone);
  EXPECT_EQ(unknown_log.reports().front().job_id, *job + 1000);
  EXPECT_EQ(next_log.reports().back().state, JobState::completed);
}

// The receipt record keeps only the tag; the job is found again by it, done
// or not, also after the daemon restarted.
TEST_F(PrintJobsTest, JobIsFoundAgainByItsOwnAttributeAlsoAfterARestart) {
  add_device_queue("till", "ok");
  ReportLog first_log;
  ReportLog second_log;
  CupsPrintJobs jobs;
  const auto first = jobs.submit(receipt_ticket("till", {{"tillora-receipt-tag", "9f3c41d2"}}),
                                 test_support::receipt_pdf());
  const auto second = jobs.submit(receipt_ticket("till", {{"tillora-receipt-tag", "07ab66e1"}}),
                                  test_support::receipt_pdf());
  const auto untagged = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_TRUE(first && second && untagged);
  jobs.watch("till", *first, first_log.sink());
  jobs.watch("till", *second, second_log.sink());
  ASSERT_TRUE(first_log.wait_final() && second_log.wait_final());

  const auto find = [&](const char* name, const char* value) {
    const auto found = jobs.find_job("till", name, value);
    EXPECT_TRUE(found) << found.error().message;
    return found.value_or(std::optional(-1));
  };
  const auto expect_found = [&] {
    EXPECT_EQ(find("tillora-receipt-tag", "9f3c41d2"), std::optional(*first));
    EXPECT_EQ(find("tillora-receipt-tag", "07ab66e1"), std::optional(*second));
    EXPECT_EQ(find("tillora-receipt-tag", "9f3c41d3"), std::nullopt);
    EXPECT_EQ(find("tillora-other-tag", "9f3c41d2"), std::nullopt);
  };
  expect_found();
  cupsd("stop");
  ASSERT_EQ(cupsd("start"), 0);
  expect_found();
}

// A refusal is the print system's answer, with its words; a daemon that is
// not there is unavailable.
TEST_F(PrintJobsTest, RefusalsCarryTheReasonAndAnAbsentDaemonIsUnavailable) {
  add_device_queue("till", "ok");
  add_device_queue("closed", "ok");
  ASSERT_EQ(cupsd("reject '" + dir_ + "' closed"), 0);
  CupsPrintJobs jobs;

  struct Refusal {
    const char* queue;
    bool on_submit_only;
  };
  for (const Refusal refusal : {Refusal{"nowhere", false}, Refusal{"closed", true}}) {
    SCOPED_TRACE(refusal.queue);
    const auto submitted = jobs.submit(receipt_ticket(refusal.queue), test_support::receipt_pdf());
    ASSERT_FALSE(submitted);
    EXPECT_FALSE(submitted.error().unavailable);
    EXPECT_FALSE(submitted.error().message.empty());
    if (refusal.on_submit_only) continue;
    const auto found = jobs.find_job(refusal.queue, "tillora-receipt-tag", "1");
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().unavailable);
    const auto reasons = jobs.printer_reasons(refusal.queue);
    ASSERT_FALSE(reasons);
    EXPECT_FALSE(reasons.error().unavailable);
  }

  cupsd("stop");
  const auto submitted = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_FALSE(submitted);
  EXPECT_TRUE(submitted.error().unavailable);
  const auto found = jobs.find_job("till", "tillora-receipt-tag", "1");
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().unavailable);
}

// A daemon that takes connections and never answers holds no caller past the
// bound, and the watch it interrupted carries on once it answers again.
TEST_F(PrintJobsTest, FrozenDaemonBlocksNeitherSubmitNorWatch) {
  add_device_queue("till", "slow/3");
  ReportLog log;
  CupsPrintJobs jobs;
  const auto job = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_TRUE(job);
  jobs.watch("till", *job, log.sink());
  ASSERT_TRUE(log.wait_until([](const auto& reports) { return !reports.empty(); }, 5s));

  const pid_t pid = daemon_pid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const auto within = [](auto call, std::chrono::seconds bound) {
    const auto start = std::chrono::steady_clock::now();
    const bool unavailable = call();
    return unavailable && std::chrono::steady_clock::now() - start < bound;
  };
  EXPECT_TRUE(within(
      [&] {
        const auto submitted = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
        return !submitted && submitted.error().unavailable;
      },
      5s));
  EXPECT_TRUE(within(
      [&] {
        const auto found = jobs.find_job("till", "tillora-receipt-tag", "1");
        return !found && found.error().unavailable;
      },
      5s));
  EXPECT_TRUE(within(
      [&] {
        const auto reasons = jobs.printer_reasons("till");
        return !reasons && reasons.error().unavailable;
      },
      5s));
  ReportLog second_log;
  EXPECT_TRUE(within(
      [&] {
        jobs.watch("till", *job, second_log.sink());
        return true;
      },
      1s));
  std::this_thread::sleep_for(1500ms);
  kill(pid, SIGCONT);

  ASSERT_TRUE(log.wait_final(20s)) << test_support::describe(log.reports());
  EXPECT_EQ(log.reports().back().state, JobState::completed);
  ASSERT_TRUE(second_log.wait_final(20s));
  EXPECT_EQ(second_log.reports().back().state, JobState::completed);
}

// The bytes for the cash drawer and the printer's own commands reach the
// device as they were sent, on a queue without a driver and on one with.
TEST_F(PrintJobsTest, RawBytesReachTheDeviceUnchanged) {
  std::vector<std::uint8_t> bytes = {0x1b, 0x70, 0x00, 0x19, 0xfa};
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.insert(bytes.end(), {'\r', '\n', 0x00, 0xff, 0x1d, 0x56, 0x00});

  for (const char* ppd : {"raw", "receipt-roll-80mm.ppd"}) {
    SCOPED_TRACE(ppd);
    const std::string queue = std::string(ppd) == "raw" ? "drawer" : "roll";
    add_device_queue(queue, "ok", ppd);
    ReportLog log;
    CupsPrintJobs jobs;
    const auto job = jobs.submit(JobTicket{queue, "drawer", "application/vnd.cups-raw", {}}, bytes);
    ASSERT_TRUE(job) << job.error().message;
    jobs.watch(queue, *job, log.sink());
    ASSERT_TRUE(log.wait_final());
    EXPECT_EQ(log.reports().back().state, JobState::completed);
    EXPECT_EQ(test_support::file_bytes(device_file(queue, *job, ".bin")), bytes);
  }
}

// The paper a receipt takes is asked per job; only a printer that cuts any
// length gives it, within its bounds.
TEST_F(PrintJobsTest, CustomMediaSetsThePageLengthOnARoll) {
  struct LengthCase {
    const char* ppd;
    const char* media;  // "" for none
    double expected_mm;
  };
  const LengthCase cases[] = {
      {"receipt-roll-80mm.ppd", "Custom.80x57mm", 57},
      {"receipt-roll-80mm.ppd", "Custom.80x400mm", 400},
      {"receipt-roll-80mm.ppd", "", 200},
      {"receipt-80mm.ppd", "Custom.80x57mm", 200},
  };
  int n = 0;
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::string(c.ppd) + " " + c.media);
    const std::string queue = "paper" + std::to_string(n++);
    add_device_queue(queue, "ok", c.ppd);
    ReportLog log;
    CupsPrintJobs jobs;
    std::vector<std::pair<std::string, std::string>> options;
    if (*c.media) options.emplace_back("media", c.media);
    const auto job = jobs.submit(receipt_ticket(queue, options), test_support::receipt_pdf(57));
    ASSERT_TRUE(job) << job.error().message;
    jobs.watch(queue, *job, log.sink());
    ASSERT_TRUE(log.wait_final());
    const auto [width, height] = test_support::pdf_page_size(device_file(queue, *job, ".bin"));
    EXPECT_NEAR(width, 80 * test_support::points_per_mm, 1.5);
    EXPECT_NEAR(height, c.expected_mm * test_support::points_per_mm, 1.5);
  }
}

// The watcher asks nothing of the daemon while no job is watched: not before
// the first watch, and not once every watched job has had its last report.
TEST_F(PrintJobsTest, NothingIsAskedWhileNoJobIsWatched) {
  add_device_queue("till", "slow/1");
  ReportLog log;
  CupsPrintJobs jobs;
  const std::size_t at_start = access_log_lines();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(access_log_lines(), at_start);

  const auto job = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
  ASSERT_TRUE(job);
  jobs.watch("till", *job, log.sink());
  ASSERT_TRUE(log.wait_final());
  const std::size_t after_watch = access_log_lines();
  // The log does count the watcher's requests: a second's watch is several looks.
  EXPECT_GT(after_watch, at_start + 8);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(access_log_lines(), after_watch);
}

TEST_F(PrintJobsTest, FiftyJobsWatchedAtOnceAllReachTheirLastReport) {
  add_device_queue("till", "ok");
  CupsPrintJobs jobs;
  std::deque<ReportLog> logs(50);
  std::vector<int> ids;
  for (ReportLog& log : logs) {
    const auto job = jobs.submit(receipt_ticket("till"), test_support::receipt_pdf());
    ASSERT_TRUE(job) << job.error().message;
    ids.push_back(*job);
    jobs.watch("till", *job, log.sink());
  }
  for (std::size_t i = 0; i < logs.size(); ++i) {
    ASSERT_TRUE(logs[i].wait_final(60s)) << "job " << ids[i] << test_support::describe(logs[i].reports());
  }
  std::this_thread::sleep_for(600ms);
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const auto reports = logs[i].reports();
    EXPECT_EQ(reports.back().state, JobState::completed) << "job " << ids[i];
    EXPECT_EQ(reports.back().job_id, ids[i]);
    EXPECT_EQ(std::ranges::count_if(reports, [](const JobReport& r) { return ReportLog::is_final(r.state); }), 1);
  }
  EXPECT_EQ(test_support::subscriptions_of("till")->size(), 1u);
}

// One subscription per queue, however many jobs; gone with its owner; made
// again when the daemon has dropped it, so that short moments are heard again.
TEST_F(PrintJobsTest, OneSubscriptionPerQueueMadeAgainWhenDroppedAndCancelledAtTheEnd) {
  add_device_queue("till", "ok");
  add_device_queue("kitchen", "ok");
  const auto watch_one = [](CupsPrintJobs& jobs, const std::string& queue) {
    ReportLog log;
    const auto job = jobs.submit(receipt_ticket(queue), test_support::receipt_pdf());
    EXPECT_TRUE(job);
    if (!job) return std::vector<JobState>{};
    jobs.watch(queue, *job, log.sink());
    EXPECT_TRUE(log.wait_final());
    return log.states();
  };
  // A good job processes for some 20 ms: only the events tell that it did.
  const std::vector<JobState> heard_in_full = {JobState::pending, JobState::processing, JobState::completed};
  {
    CupsPrintJobs jobs;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(watch_one(jobs, "till"), heard_in_full);
    EXPECT_EQ(watch_one(jobs, "kitchen"), heard_in_full);
    const auto till = test_support::subscriptions_of("till");
    ASSERT_TRUE(till);
    ASSERT_EQ(till->size(), 1u);
    EXPECT_EQ(test_support::subscriptions_of("kitchen")->size(), 1u);

    ASSERT_TRUE(test_support::cancel_subscription(till->front()));
    watch_one(jobs, "till");
    EXPECT_EQ(watch_one(jobs, "till"), heard_in_full);
    EXPECT_EQ(test_support::subscriptions_of("till")->size(), 1u);

    cupsd("stop");
    ASSERT_EQ(cupsd("start"), 0);
    EXPECT_EQ(watch_one(jobs, "till"), heard_in_full);
    EXPECT_EQ(test_support::subscriptions_of("till")->size(), 1u);
  }
  EXPECT_EQ(test_support::subscriptions_of("till")->size(), 0u);
  EXPECT_EQ(test_support::subscriptions_of("kitchen")->size(), 0u);
}

}  // namespace
}  // namespace tillora::printing
