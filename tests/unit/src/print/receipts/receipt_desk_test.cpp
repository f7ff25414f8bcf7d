// The receipt commands on the in-memory backend: the print system is the
// fake one, whose jobs the test moves on by reporting them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "src/print/receipts/receipt_desk.hpp"
#include "src/print/receipts/receipt_id.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::print {
namespace {

using namespace std::chrono_literals;
using platform::InvokeAnswer;
using platform::JobReport;
using platform::JobState;
using Json = nlohmann::json;

// Sent as the onEvent id of each receipt printed through print(). Events for another id are not
// recorded, so a wrong id shows up as missing events.
constexpr std::uint32_t kEvents = 77;

// Polls every 2 ms, since answers and job reports arrive on other threads. The predicate is tried
// before the deadline is looked at, so it runs at least once whatever the limit.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What one call was answered, and what its page callback heard.
struct Heard {
  // Guards both fields below: the callbacks write them on other threads while the test polls.
  std::mutex mutex;
  std::optional<InvokeAnswer> answer;
  std::vector<Json> events;

  bool answered() {
    std::lock_guard lock(mutex);
    return answer.has_value();
  }
  // Reads the answer without checking that there is one, so wait for answered() first. The same
  // holds for ok().
  Json value() {
    std::lock_guard lock(mutex);
    return Json::parse(std::get<std::string>(answer->body));
  }
  bool ok() {
    std::lock_guard lock(mutex);
    return answer->ok;
  }
  std::vector<std::string> states() {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event["state"]);
    return names;
  }
  // Gives a null value before the first event. Indexing it by "state" then yields null, which
  // equals no state name, so it can be polled from the start.
  Json last_event() {
    std::lock_guard lock(mutex);
    return events.empty() ? Json() : events.back();
  }
};

// start() and stop() may be repeated within one test to act out a restart. The directory lives as
// long as the fixture, so the record file survives, while the application, the fake print system
// and the desk are all new.
class ReceiptDeskTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }

  void start() {
    testing_support::FakeShell shell;
    auto built = shell.build();
    ASSERT_TRUE(built) << built.error();
    app = std::move(*built);
    fake = shell.fake;
    platform::PrinterState printers{true, 1, "Receipt Printer", true};
    printers.default_media = platform::MediaSize{"roll", 80, 200};
    printers.default_queue = "receipt";
    printers.custom_lengths = platform::LengthRange{25, 1000};
    fake->set_printers(printers);
    loop = std::thread([this] { app->run(); });
    std::promise<void> ready;
    ASSERT_TRUE(app->loop().post([&] { ready.set_value(); }));
    ready.get_future().wait();
    // Created only after the loop has proved to be running, because the desk's commands are handed
    // over on it.
    desk = ReceiptDesk::create(dir.path.string(), timings);
  }

  void stop() {
    // Nothing is left to stop when the application was never built.
    if (!app) return;
    fake->quit();
    // The loop ends before the desk is destroyed, so no closure still running on it can use a desk
    // that is gone. The desk goes before the application.
    loop.join();
    desk.reset();
    app.reset();
  }

  // Belongs to the current application, so look it up again after a restart instead of keeping the
  // reference.
  platform::fake::FakePrintJobs& jobs() { return fake->print_jobs(); }

  // Runs the named command on the main loop and returns once its handler has returned. The answer
  // may come later, except for refusals made directly in the handler. A command name that matches
  // none of the three is never answered.
  std::shared_ptr<Heard> call(const std::string& command, Json payload, std::string webview = "main") {
    auto heard = std::make_shared<Heard>();
    platform::InvokeCall c;
    c.command = command;
    c.payload = std::move(payload);
    c.window_label = "main";
    c.webview_label = std::move(webview);
    // The callbacks share ownership of the Heard, so a late answer or event still finds it alive.
    c.answerer = platform::Answerer([heard](InvokeAnswer a) {
      std::lock_guard lock(heard->mutex);
      heard->answer = std::move(a);
    });
    c.page_callback = [heard](std::uint32_t id, const Json& value) {
      std::lock_guard lock(heard->mutex);
      if (id == kEvents) heard->events.push_back(value);
    };
    std::promise<void> handed;
    EXPECT_TRUE(app->loop().post([&] {
      if (command == "print_receipt") desk->print_receipt(*app, std::move(c));
      if (command == "receipt_status") desk->receipt_status(*app, std::move(c));
      if (command == "open_drawer") desk->open_drawer(*app, std::move(c));
      handed.set_value();
    }));
    // The closure refers to locals of this function, so returning before it has run would leave it
    // with dangling references.
    handed.get_future().wait();
    return heard;
  }

  // Adds the id and the event callback to whatever options the test passes, such as drawer or
  // reprint.
  std::shared_ptr<Heard> print(const std::string& id, Json extra = Json::object()) {
    extra["receiptId"] = id;
    extra["onEvent"] = kEvents;
    return call("print_receipt", std::move(extra));
  }

  // Waits until the job is submitted and watched; its id.
  int watched_job(std::size_t submission = 0) {
    // The argument counts from zero over all submissions, drawer kicks included. The watch begins
    // after the submission, so both are awaited; otherwise a test could report on a job the desk
    // does not follow yet.
    EXPECT_TRUE(eventually([&] { return jobs().submissions().size() > submission; }));
    const int job = jobs().submissions().at(submission).job_id;
    EXPECT_TRUE(eventually([&] { return std::ranges::count(jobs().watched(), job) > 0; }));
    return job;
  }

  // A failed ASSERT leaves only this helper; the test goes on but is marked as failed.
  void report(int job, JobState state, std::vector<std::string> printer = {}, int attempts = 0) {
    JobReport r;
    r.job_id = job;
    r.state = state;
    r.printer_reasons = std::move(printer);
    r.attempts = attempts;
    ASSERT_TRUE(jobs().report(r));
  }

  testing_support::TempDir dir;
  // Short limits keep the tests quick. A stalled print is answered after about 300 ms, and a
  // drawer job that never ends is given up after 500 ms.
  DeskTimings timings{
      .answer_within = 300ms, .drawer_within = 500ms, .recovery_within = 300ms, .look_again_every = 100ms};
  std::unique_ptr<platform::App> app;
  platform::fake::FakeBackend* fake = nullptr;
  std::thread loop;
  std::shared_ptr<ReceiptDesk> desk;
};

TEST_F(ReceiptDeskTest, AReceiptIsRenderedToTheRollSubmittedTaggedAndFollowedToPrinted) {
  auto heard = print("R-1001");
  const int job = watched_job();
  ASSERT_TRUE(eventually([&] { return heard->answered(); }));
  EXPECT_EQ(heard->value()["state"], "queued");
  EXPECT_EQ(heard->value()["jobId"], job);

  const auto pages = fake->rendered_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width_mm, 80);
  EXPECT_EQ(pages[0].min_length_mm, 25);
  EXPECT_EQ(pages[0].max_length_mm, 1000);
  const auto submission = jobs().submissions().at(0);
  EXPECT_EQ(submission.ticket.queue, "receipt");
  EXPECT_EQ(submission.ticket.format, "application/pdf");
  // rfind with position 0 can match only at the start, so this checks that the document begins
  // with %PDF.
  EXPECT_EQ(std::string(submission.document.begin(), submission.document.end()).rfind("%PDF", 0), 0u);
  const auto& options = submission.ticket.options;
  // The width is the roll's 80 mm. The length of 60 mm lies in the allowed 25 to 1000 and is not
  // the 200 mm of the default media.
  EXPECT_TRUE(std::ranges::count(options, std::pair<std::string, std::string>{"media", "Custom.80x60mm"}));
  // The tag is random, not the sale's id, which other users could read.
  const auto tag = std::ranges::find(options, std::string(kReceiptTagOption), [](const auto& o) { return o.first; });
  ASSERT_NE(tag, options.end());
  EXPECT_EQ(tag->second.size(), 32u);
  EXPECT_EQ(tag->second.find("R-1001"), std::string::npos);

  // A queue of fixed sizes gets its paper whole, since it would turn a shorter page.
  auto printers = fake->printer_state();
  printers.custom_lengths.reset();
  fake->set_printers(printers);
  print("R-1002");
  watched_job(1);
  ASSERT_EQ(fake->rendered_pages().size(), 2u);
  // Both bounds become the 200 mm height of the default media, and no media option is sent with
  // the job.
  EXPECT_EQ(fake->rendered_pages()[1].min_length_mm, 200);
  EXPECT_EQ(fake->rendered_pages()[1].max_length_mm, 200);
  EXPECT_FALSE(std::ranges::count(jobs().submissions().at(1).ticket.options, std::string("media"),
                                  [](const auto& o) { return o.first; }));

  // With the queued event already sent, these reports give the other three states: processing is
  // "printing", processing with a printer reason is "waiting", and completed is "printed".
  report(job, JobState::processing, {}, 1);
  report(job, JobState::processing, {"media-empty"}, 1);
  report(job, JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return heard->states().size() == 4; }));
  EXPECT_EQ(heard->states(), (std::vector<std::string>{"queued", "printing", "waiting", "printed"}));
  EXPECT_EQ(heard->last_event()["attempts"], 1);
  // Checked without polling, so the watch must already be gone when the last event is heard.
  EXPECT_EQ(std::ranges::count(jobs().watched(), job), 0);
}

TEST_F(ReceiptDeskTest, TheSameReceiptTwiceIsOneJobAndTheSecondCallFollowsIt) {
  auto first = print("R-1");
  const int job = watched_job();
  // The first job is already submitted and watched, so this call meets a receipt under way and has
  // to attach to it.
  auto second = print("R-1");
  ASSERT_TRUE(eventually([&] { return second->answered(); }));
  EXPECT_EQ(second->value()["jobId"], job);
  report(job, JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return second->states().size() == 2; }));
  // The second caller hears the same course of events as if the job were its own.
  EXPECT_EQ(second->states(), (std::vector<std::string>{"queued", "printed"}));
  EXPECT_EQ(first->last_event()["state"], "printed");

  // Printed is printed: a reprint is not a second copy.
  auto third = print("R-1", {{"reprint", true}});
  ASSERT_TRUE(eventually([&] { return third->answered(); }));
  EXPECT_EQ(third->value()["state"], "printed");
  // Three calls for one receipt, one of them a reprint, still leave a single submission.
  EXPECT_EQ(jobs().submissions().size(), 1u);
}

TEST_F(ReceiptDeskTest, AFailedReceiptPrintsAgainOnlyWhenAReprintIsAskedForAndSaysItMayHaveComeOut) {
  auto first = print("R-2");
  const int job = watched_job();
  report(job, JobState::processing, {"media-empty"}, 1);
  // Giving up, the print system clears the printer's problem: it stays the reason.
  report(job, JobState::aborted, {}, 1);
  ASSERT_TRUE(eventually([&] { return first->last_event()["state"] == "failed"; }));
  EXPECT_EQ(first->last_event()["reason"], "media-empty");

  auto again = print("R-2");
  ASSERT_TRUE(eventually([&] { return again->answered(); }));
  // Without the reprint flag the stored failure is simply repeated and no new job is made.
  EXPECT_EQ(again->value()["state"], "failed");
  EXPECT_EQ(jobs().submissions().size(), 1u);

  auto reprint = print("R-2", {{"reprint", true}});
  const int second_job = watched_job(1);
  EXPECT_NE(second_job, job);
  ASSERT_TRUE(eventually([&] { return reprint->answered(); }));
  EXPECT_EQ(reprint->value()["state"], "queued");
  EXPECT_EQ(reprint->value()["earlierMayHavePrinted"], true);
  // A late report on the first job does not touch the reprint.
  jobs().watch("receipt", job, [](const JobReport&) {});
  report(job, JobState::completed);
  report(second_job, JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return reprint->last_event()["state"] == "printed"; }));
  // An effect of the late report would show up as an extra event or a wrong state in this list.
  EXPECT_EQ(reprint->states(), (std::vector<std::string>{"queued", "printed"}));
}

TEST_F(ReceiptDeskTest, NoPrinterPrintsNothingAndTheSameReceiptPrintsOnceThereIsOne) {
  const auto printers = fake->printer_state();
  // The print system answers but has no printers, which gives no_printer. Below, the first value
  // is false as well, and an unreachable system gives unavailable instead.
  fake->set_printers({true, 0, std::nullopt, false});
  auto first = print("R-3", {{"drawer", true}});
  ASSERT_TRUE(eventually([&] { return first->answered(); }));
  EXPECT_EQ(first->value()["state"], "no_printer");
  EXPECT_EQ(first->value()["drawer"], "not_opened");
  EXPECT_TRUE(jobs().submissions().empty());

  // A print system that does not answer is a stall: nothing printed either.
  fake->set_printers({false, 0, std::nullopt, false});
  auto stalled = print("R-3");
  ASSERT_TRUE(eventually([&] { return stalled->answered(); }));
  EXPECT_EQ(stalled->value()["state"], "unavailable");
  EXPECT_EQ(stalled->value()["reason"], "the print system did not answer");

  fake->set_printers(printers);
  // No reprint flag is needed, since neither earlier attempt handed over a job.
  auto second = print("R-3");
  watched_job();
  ASSERT_TRUE(eventually([&] { return second->answered(); }));
  EXPECT_EQ(second->value()["state"], "queued");
  // The field would warn of a possible second copy, and here no earlier job exists that could have
  // printed.
  EXPECT_FALSE(second->value().contains("earlierMayHavePrinted"));
}

TEST_F(ReceiptDeskTest, AStalledPrintSystemIsAnsweredUnavailableInTimeAndTheJobFollowsLater) {
  // If an ASSERT ends the test early, destroying this promise makes the future ready, so the held
  // submission is let go.
  std::promise<void> release;
  auto released = release.get_future().share();
  jobs().on_submit([released] { released.wait(); });
  auto heard = print("R-4");
  // The 2 s leaves room above the 300 ms answer limit while the submission is still blocked.
  ASSERT_TRUE(eventually([&] { return heard->answered(); }, 2s));
  EXPECT_EQ(heard->value()["state"], "unavailable");
  // Still going: the same receipt asked again attaches, prints nothing more,
  // and is answered in time as well, however long the hand-over takes.
  auto again = print("R-4");
  ASSERT_TRUE(eventually([&] { return again->answered(); }, 2s));
  EXPECT_EQ(again->value()["state"], "unavailable");
  release.set_value();
  const int job = watched_job();
  ASSERT_TRUE(eventually([&] { return again->answered(); }));
  ASSERT_TRUE(eventually([&] { return heard->states().size() == 2; }));
  // The first answer was given at the limit; the queued event follows once the hand-over is done,
  // on the callback of the same call.
  EXPECT_EQ(heard->states(), (std::vector<std::string>{"unavailable", "queued"}));
  EXPECT_EQ(heard->last_event()["jobId"], job);
  EXPECT_EQ(jobs().submissions().size(), 1u);
}

// The hand-over failed with no answer, and asking whether the job is there
// failed too: the print system may have it, so asking again prints nothing
// until the job is found.
TEST_F(ReceiptDeskTest, AJobThePrintSystemMayHaveTakenIsLookedForAgainAndNeverPrintedTwice) {
  // The fake counts the submission although the desk hears only an error, so the desk cannot know
  // whether a job exists.
  jobs().fail_submits(platform::PrintSystemError{true, "the print system did not answer"}, true);
  auto heard = print("R-6");
  ASSERT_TRUE(eventually([&] { return jobs().submissions().size() == 1; }));
  ASSERT_TRUE(eventually([&] { return heard->answered(); }, 2s));
  EXPECT_EQ(heard->value()["state"], "unavailable");
  auto again = print("R-6");
  ASSERT_TRUE(eventually([&] { return again->answered(); }, 2s));
  EXPECT_EQ(again->value()["state"], "unavailable");
  // Lookups work again from here. The desk repeats them by itself every 100 ms, so no new call is
  // needed to find the job.
  jobs().fail_submits(std::nullopt);
  const int job = watched_job();
  ASSERT_TRUE(eventually([&] { return heard->last_event()["state"] == "queued"; }));
  report(job, JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return again->last_event()["state"] == "printed"; }));
  // Two calls and several lookups later there is still only the one submission.
  EXPECT_EQ(jobs().submissions().size(), 1u);
}

TEST_F(ReceiptDeskTest, ThePrintSystemRefusingOrTheRenderFailingIsAFailureWithItsReason) {
  // The error carries false, where the stalled cases carry true. The print system gave a definite
  // no, so the receipt is failed and not unavailable.
  jobs().fail_submits(platform::PrintSystemError{false, "The printer is not accepting jobs."});
  auto refused = print("R-5");
  ASSERT_TRUE(eventually([&] { return refused->answered(); }));
  EXPECT_EQ(refused->value()["state"], "failed");
  EXPECT_EQ(refused->value()["reason"], "The printer is not accepting jobs.");

  jobs().fail_submits(std::nullopt);
  fake->fail_renders("out of memory");
  auto unrendered = print("R-6");
  ASSERT_TRUE(eventually([&] { return unrendered->answered(); }));
  EXPECT_EQ(unrendered->value()["state"], "failed");
  EXPECT_EQ(unrendered->value()["reason"], "the receipt could not be rendered: out of memory");

  // Neither made a job, so neither needs a reprint to be tried again.
  fake->fail_renders(std::nullopt);
  print("R-5");
  // This looks at submission 0, so it also shows that the refused and the unrendered receipt left
  // no submission behind.
  watched_job();
}

TEST_F(ReceiptDeskTest, TheDrawerOpensOnlyOnceTheReceiptIsOut) {
  auto heard = print("R-7", {{"drawer", true}});
  const int job = watched_job();
  ASSERT_TRUE(eventually([&] { return heard->answered(); }));
  EXPECT_EQ(heard->value()["drawer"], "pending");
  // Only the receipt itself has been submitted; the kick must wait for the receipt's job to
  // complete.
  EXPECT_EQ(jobs().submissions().size(), 1u);
  report(job, JobState::completed, {}, 1);
  // The kick is a job of its own, at index 1 after the receipt.
  const int drawer = watched_job(1);
  const auto kick = jobs().submissions().at(1);
  EXPECT_EQ(kick.ticket.format, "application/vnd.cups-raw");
  EXPECT_EQ(kick.document, (std::vector<std::uint8_t>{0x1B, 0x70, 0x00, 0x19, 0xFA}));
  report(drawer, JobState::completed);
  ASSERT_TRUE(eventually([&] { return heard->last_event()["drawer"] == "opened"; }));
  EXPECT_EQ(heard->last_event()["state"], "printed");

  auto failing = print("R-8", {{"drawer", true}});
  // Index 2, since the first receipt and its kick took 0 and 1.
  const int failing_job = watched_job(2);
  report(failing_job, JobState::aborted, {}, 1);
  ASSERT_TRUE(eventually([&] { return failing->last_event()["drawer"] == "not_opened"; }));
  // The aborted receipt adds its own job and no kick, so the count stays at three.
  EXPECT_EQ(jobs().submissions().size(), 3u);
}

TEST_F(ReceiptDeskTest, OpenDrawerAnswersWhatTheDeviceDid) {
  struct Case {
    std::optional<JobState> end;
    const char* answer;
  };
  // In the last case the job never ends, so the answer comes from the 500 ms drawer limit.
  for (const auto& c : {Case{JobState::completed, "opened"}, Case{JobState::aborted, "failed"},
                        Case{std::nullopt, "failed"}}) {
    // Counted before the call, so that watched_job picks the job this call makes and not one from
    // an earlier case.
    const std::size_t before = jobs().submissions().size();
    auto heard = call("open_drawer", Json::object());
    const int job = watched_job(before);
    if (c.end) report(job, *c.end);
    ASSERT_TRUE(eventually([&] { return heard->answered(); }));
    EXPECT_EQ(heard->value(), c.answer);
    EXPECT_EQ(jobs().submissions().back().document, (std::vector<std::uint8_t>{0x1B, 0x70, 0x00, 0x19, 0xFA}));
  }
  // The printer is reachable and accepts jobs, but its name contains "PDF", so it does not count
  // as a printer with a drawer.
  fake->set_printers({true, 1, "Office PDF", true});
  auto heard = call("open_drawer", Json::object());
  ASSERT_TRUE(eventually([&] { return heard->answered(); }));
  EXPECT_EQ(heard->value(), "no_printer");
}

TEST_F(ReceiptDeskTest, BadPayloadsAndForeignWebViewsAreRefusedWithTheRule) {
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), kReceiptIdRule},
      {{{"receiptId", ""}}, kReceiptIdRule},
      {{{"receiptId", "R 1"}}, kReceiptIdRule},
      {{{"receiptId", 1001}}, kReceiptIdRule},
      {{{"receiptId", std::string(65, 'R')}}, kReceiptIdRule},
      {{{"receiptId", "R-1"}, {"onEvent", -1}}, "onEvent must be a callback id from transformCallback"},
      {{{"receiptId", "R-1"}, {"drawer", "yes"}}, "drawer must be true or false"},
      {Json::array(), "print_receipt takes an object: { receiptId, onEvent?, drawer?, reprint? }"},
  };
  for (const auto& [payload, error] : cases) {
    auto heard = call("print_receipt", payload);
    // Not polled: a refusal has to be given inside the handler, which has returned by the time
    // call() does.
    ASSERT_TRUE(heard->answered()) << payload;
    EXPECT_FALSE(heard->ok());
    EXPECT_EQ(heard->value(), error) << payload;
  }
  auto status = call("receipt_status", {{"receiptId", "a/b"}});
  EXPECT_EQ(status->value(), kReceiptIdRule);
  // The payload is valid here, so only the foreign web view can be the reason for the refusal.
  auto foreign = call("print_receipt", {{"receiptId", "R-1"}}, "other");
  EXPECT_EQ(foreign->value(), "current webview is not the window's own webview");
  // Every refusal above must come before the receipt is rendered.
  EXPECT_TRUE(fake->rendered_pages().empty());
}

TEST_F(ReceiptDeskTest, AfterARestartTheStatusIsKnownAndAReceiptStillGoingIsFollowedAgain) {
  auto done = print("R-10");
  const int done_job = watched_job();
  report(done_job, JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return done->last_event()["state"] == "printed"; }));
  auto going = print("R-11");
  const int going_job = watched_job(1);
  report(going_job, JobState::processing, {}, 1);
  ASSERT_TRUE(eventually([&] { return going->last_event()["state"] == "printing"; }));
  const auto record = dir.path / kReceiptRecordFile;
  // The event may be heard before the record is on disk, so the file is polled until the new state
  // is in it.
  ASSERT_TRUE(eventually([&] {
    std::ifstream in(record);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return text.find("\"printing\"") != std::string::npos;
  }));
  struct stat info{};
  ASSERT_EQ(::stat(record.c_str(), &info), 0);
  // The mask keeps the permission bits: only the owner may read and write the record.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The print system goes on while the till is down.
  stop();
  // The new fake knows none of the earlier jobs, so what the desk says about R-10 and R-11 comes
  // from the record file.
  start();
  auto unknown = call("receipt_status", {{"receiptId", "R-12"}});
  ASSERT_TRUE(eventually([&] { return unknown->answered(); }));
  EXPECT_EQ(unknown->value(), "unknown");
  auto printed = call("receipt_status", {{"receiptId", "R-10"}});
  ASSERT_TRUE(eventually([&] { return printed->answered(); }));
  EXPECT_EQ(printed->value()["state"], "printed");
  // The job number was read back from the record, and the desk watches it again without submitting
  // anything.
  EXPECT_TRUE(eventually([&] { return std::ranges::count(jobs().watched(), going_job) > 0; }));
}

// The till died between writing the record and hearing the job's number.
TEST_F(ReceiptDeskTest, AReceiptCutShortWhileBeingHandedOverIsFoundAgainByItsTag) {
  // The running desk is stopped first, so that the record written below is read by a new desk when
  // it starts.
  stop();
  std::ofstream(dir.path / kReceiptRecordFile) << R"({"version":1,"receipts":[
    {"receiptId":"R-20","state":"unavailable","attempts":0,"at":"2026-12-21T09:30:05.000Z","queue":"receipt","tag":"0a1b","submitting":true},
    {"receiptId":"R-21","state":"unavailable","attempts":0,"at":"2026-12-21T09:30:05.000Z","queue":"receipt","tag":"ffff","submitting":true}]})";
  start();
  // Stands for the job the print system had already taken. It carries the tag of R-20, the only
  // link to it, as the record holds no job id.
  const auto job = jobs().submit({"receipt", "Receipt", "application/pdf", {{kReceiptTagOption, "0a1b"}}}, {});
  ASSERT_TRUE(job);
  auto found = call("receipt_status", {{"receiptId", "R-20"}});
  ASSERT_TRUE(eventually([&] { return found->answered(); }));
  EXPECT_EQ(found->value()["state"], "queued");
  EXPECT_EQ(found->value()["jobId"], *job);
  report(*job, JobState::completed, {}, 1);
  auto printed = call("receipt_status", {{"receiptId", "R-20"}});
  ASSERT_TRUE(eventually([&] { return printed->answered(); }));
  EXPECT_EQ(printed->value()["state"], "printed");
  // No job carries the other's tag: it never reached the print system, and may simply print.
  auto lost = call("receipt_status", {{"receiptId", "R-21"}});
  ASSERT_TRUE(eventually([&] { return lost->answered(); }));
  EXPECT_EQ(lost->value()["state"], "unavailable");
  print("R-21");
  // Index 1, because the job submitted by the test itself is number 0.
  watched_job(1);
}

// Restarted while the print system does not answer yet: a receipt cut short
// in its hand-over is neither taken for unprinted nor printed again.
TEST_F(ReceiptDeskTest, AfterARestartAReceiptWhoseJobCannotBeLookedUpYetIsNotPrintedAgain) {
  stop();
  std::ofstream(dir.path / kReceiptRecordFile) << R"({"version":1,"receipts":[
    {"receiptId":"R-30","state":"unavailable","attempts":0,"at":"2026-12-21T09:30:05.000Z","queue":"receipt","tag":"0a1b","submitting":true}]})";
  start();
  const auto job = jobs().submit({"receipt", "Receipt", "application/pdf", {{kReceiptTagOption, "0a1b"}}}, {});
  ASSERT_TRUE(job);
  // Set after the job exists, so the desk's search fails although the job is there. The answer
  // must then stay unavailable and not claim that nothing was printed.
  jobs().fail_submits(platform::PrintSystemError{true, "the print system did not answer"});
  auto status = call("receipt_status", {{"receiptId", "R-30"}});
  ASSERT_TRUE(eventually([&] { return status->answered(); }));
  EXPECT_EQ(status->value()["state"], "unavailable");
  auto again = print("R-30");
  ASSERT_TRUE(eventually([&] { return again->answered(); }, 2s));
  jobs().fail_submits(std::nullopt);
  // Once the print system answers again, the desk finds the job by its tag and follows it.
  EXPECT_TRUE(eventually([&] { return std::ranges::count(jobs().watched(), *job) > 0; }));
  ASSERT_TRUE(eventually([&] { return again->last_event()["state"] == "queued"; }));
  // The one submission is the test's own; asking twice and recovering added none.
  EXPECT_EQ(jobs().submissions().size(), 1u);
}

// Restarted after the receipt printed and its drawer kick went out, before the
// kick's job ended: the kick is followed to its end.
TEST_F(ReceiptDeskTest, AfterARestartADrawerKickStillGoingIsFollowed) {
  stop();
  std::ofstream(dir.path / kReceiptRecordFile) << R"({"version":1,"receipts":[
    {"receiptId":"R-31","state":"printed","attempts":1,"at":"2026-12-21T09:30:05.000Z","queue":"receipt","tag":"0a1c","jobId":5,"drawer":"pending","drawerJob":6}]})";
  start();
  // The record has the receipt printed by job 5 and its drawer kick still pending as job 6, so
  // only job 6 is left to follow.
  auto pending = call("receipt_status", {{"receiptId", "R-31"}});
  ASSERT_TRUE(eventually([&] { return pending->answered(); }));
  EXPECT_EQ(pending->value()["drawer"], "pending");
  ASSERT_TRUE(eventually([&] { return std::ranges::count(jobs().watched(), 6) > 0; }));
  report(6, JobState::completed);
  auto opened = call("receipt_status", {{"receiptId", "R-31"}});
  ASSERT_TRUE(eventually([&] { return opened->answered(); }));
  EXPECT_EQ(opened->value()["drawer"], "opened");
}

// A record that cannot be saved (a full disk, say) is said once, and again
// once it can be, rather than at every receipt or not at all.
TEST_F(ReceiptDeskTest, ARecordThatCannotBeSavedIsSaidOnceAndSoIsItsRecovery) {
  const auto blocker = dir.path / (std::string(kReceiptRecordFile) + ".tmp");
  // A directory at the temporary name cannot be opened as a file for writing, so saving fails
  // until it is removed. The entry inside keeps it from being removed as an empty directory.
  std::filesystem::create_directories(blocker / "in-the-way");
  testing::internal::CaptureStderr();
  auto first = print("R-50");
  report(watched_job(), JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return first->last_event()["state"] == "printed"; }));
  auto second = print("R-51");
  report(watched_job(1), JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return second->last_event()["state"] == "printed"; }));
  std::filesystem::remove_all(blocker);
  auto third = print("R-52");
  report(watched_job(2), JobState::completed, {}, 1);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir.path / kReceiptRecordFile); }));
  const std::string said = testing::internal::GetCapturedStderr();
  // Counts each occurrence by searching on from one character past the last match.
  auto count = [&](std::string_view text) {
    std::size_t n = 0;
    for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++n;
    return n;
  };
  // Two receipts went through several states while saving was blocked, yet the message appears
  // once.
  EXPECT_EQ(count("the receipt record cannot be saved"), 1u) << said;
  EXPECT_EQ(count("the receipt record is saved again"), 1u) << said;
}

TEST_F(ReceiptDeskTest, AnUnreadableRecordIsKeptAsideAndTheDeskStartsEmpty) {
  const std::pair<const char*, std::string> cases[] = {
      {"corrupt", "{ not a record"},
      {"huge", "{\"version\":1,\"receipts\":[" + std::string(kLargestRecordFile, ' ') + "]}"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    stop();
    // Clears what the previous case kept aside, so the size check below cannot be met by an old
    // file. Removing a file that is not there is no error.
    std::filesystem::remove(dir.path / (std::string(kReceiptRecordFile) + ".unreadable"));
    std::ofstream(dir.path / kReceiptRecordFile) << text;
    start();
    auto status = call("receipt_status", {{"receiptId", "R-1"}});
    ASSERT_TRUE(eventually([&] { return status->answered(); }));
    EXPECT_EQ(status->value(), "unknown");
    // The equal size shows that the record was kept whole and not cut or rewritten.
    EXPECT_EQ(std::filesystem::file_size(dir.path / (std::string(kReceiptRecordFile) + ".unreadable")), text.size());
    // The next receipt begins a new record beside the one kept aside.
    print("R-2");
    // Index 0 is right in both cases, because each start() brings a fake with no submissions.
    watched_job();
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(dir.path / kReceiptRecordFile); }));
  }
}

TEST_F(ReceiptDeskTest, WithNoRecordYetEveryReceiptIsUnknownAndNothingIsWritten) {
  auto status = call("receipt_status", {{"receiptId", "R-1"}});
  ASSERT_TRUE(eventually([&] { return status->answered(); }));
  EXPECT_EQ(status->value(), "unknown");
  // Asking for a status is a read only and must not create the record.
  EXPECT_FALSE(std::filesystem::exists(dir.path / kReceiptRecordFile));
}

}  // namespace
}  // namespace tillora::print
