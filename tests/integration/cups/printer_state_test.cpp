// Reading the print system through libcups, against a private daemon started
// for each test.
#include <signal.h>

#include <future>
#include <vector>

#include "printing/cups_printers.hpp"
#include "tests/integration/cups/private_print_system.hpp"

namespace tillora::printing {
namespace {

using platform::PrinterState;
using test_support::PrivatePrintSystem;

// An empty server still counts as reachable, which is what tells it from a stopped one: the count
// is 0 and the default name is absent, not an empty string.
TEST_F(PrivatePrintSystem, EmptyServerAnswersWithNoPrinters) {
  const PrinterState state = read_printer_state();
  EXPECT_TRUE(state.reachable);
  EXPECT_EQ(state.printer_count, 0u);
  EXPECT_FALSE(state.default_display_name);
}

TEST_F(PrivatePrintSystem, DefaultIsNamedByItsDescription) {
  add_queue("kitchen", "Kitchen Receipts");
  add_queue("office", "Office Laser");
  set_default("kitchen");

  const PrinterState state = read_printer_state();
  EXPECT_TRUE(state.reachable);
  EXPECT_EQ(state.printer_count, 2u);
  EXPECT_EQ(state.default_display_name, "Kitchen Receipts");
  EXPECT_TRUE(state.default_accepting_jobs);
}

TEST_F(PrivatePrintSystem, DefaultWithoutDescriptionIsNamedByItsQueue) {
  // The empty description is still passed on, as a quoted empty argument, since add_queue leaves
  // it out only for nullopt. The name then falls back to the queue's own, underscore included.
  add_queue("Front_Counter", "");
  set_default("Front_Counter");
  EXPECT_EQ(read_printer_state().default_display_name, "Front_Counter");
}

TEST_F(PrivatePrintSystem, QueuesWithoutADefaultHaveNoDefaultName) {
  add_queue("kitchen", "Kitchen Receipts");
  const PrinterState state = read_printer_state();
  EXPECT_EQ(state.printer_count, 1u);
  EXPECT_FALSE(state.default_display_name);
  EXPECT_FALSE(state.default_queue);
}

TEST_F(PrivatePrintSystem, UserChoiceOverridesTheServerDefault) {
  add_queue("kitchen", "Kitchen Receipts");
  add_queue("office", "Office Laser");
  set_default("kitchen");
  // The variable is set in this process, and the server's default stays kitchen throughout. SetUp
  // clears LPDEST before the next test, so nothing is undone here.
  setenv("LPDEST", "office", 1);
  EXPECT_EQ(read_printer_state().default_display_name, "Office Laser");
  // A choice that names no queue leaves no default at all; the read does not fall back to kitchen.
  setenv("LPDEST", "no_such_queue", 1);
  EXPECT_FALSE(read_printer_state().default_display_name);
}

TEST_F(PrivatePrintSystem, RejectingDefaultIsReportedAsNotAccepting) {
  add_queue("kitchen", "Kitchen Receipts");
  set_default("kitchen");
  // The directory is spelled out because a std::string picks the overload that runs its arguments
  // as given; the const char* one appends dir_ itself.
  ASSERT_EQ(cupsd("reject '" + dir_ + "' kitchen"), 0);

  const PrinterState state = read_printer_state();
  EXPECT_EQ(state.default_display_name, "Kitchen Receipts");
  EXPECT_FALSE(state.default_accepting_jobs);
}

TEST_F(PrivatePrintSystem, StoppedDaemonIsUnreachable) {
  add_queue("kitchen", "Kitchen Receipts");
  set_default("kitchen");
  cupsd("stop");
  const PrinterState state = read_printer_state();
  EXPECT_FALSE(state.reachable);
  EXPECT_FALSE(state.default_display_name);
}

// A daemon that accepts connections but never answers must not hold the
// caller: the reads give up instead of waiting for it.
TEST_F(PrivatePrintSystem, FrozenDaemonIsUnreachable) {
  add_queue("kitchen", "Kitchen Receipts");
  set_default("kitchen");
  const pid_t pid = daemon_pid();
  // daemon_pid gives 0 when the pid file cannot be read, and kill(0, SIGSTOP) would stop the
  // test's own process group.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const PrinterState state = read_printer_state();
  // Resumed before the checks, so that the daemon can act on the stop from TearDown whatever they
  // find.
  kill(pid, SIGCONT);

  EXPECT_FALSE(state.reachable);
  EXPECT_FALSE(state.default_media);
}

// A roll printer's declared lengths let a receipt's paper follow its
// content; a printer of fixed sizes declares none.
TEST_F(PrivatePrintSystem, DefaultQueueAndTheLengthsItCuts) {
  struct Case {
    const char* ppd;
    std::optional<platform::LengthRange> lengths;
  };
  const Case cases[] = {{"receipt-roll-80mm.ppd", platform::LengthRange{25, 1000}}, {"receipt-80mm.ppd", std::nullopt}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppd);
    // Each case gets its own queue, counter0 then counter1, in the same daemon, and set_default
    // moves the default on to it.
    const std::string queue = "counter" + std::to_string(n++);
    add_device_queue(queue, "ok", c.ppd);
    set_default(queue);
    const PrinterState state = read_printer_state();
    EXPECT_EQ(state.default_queue, queue);
    // Fatal on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(state.custom_lengths.has_value(), c.lengths.has_value());
    if (!c.lengths) continue;
    // Within half a millimetre: 25.4 passes for 25, 25.6 does not.
    EXPECT_NEAR(state.custom_lengths->min_mm, c.lengths->min_mm, 0.5);
    EXPECT_NEAR(state.custom_lengths->max_mm, c.lengths->max_mm, 0.5);
  }
}

// The shell reads on blocking-pool threads, several calls at once: each read
// has its own connection, and every one sees the whole state.
TEST_F(PrivatePrintSystem, ReadsOnSeveralThreadsAtOnceEachSeeTheWholeState) {
  add_queue("kitchen", "Kitchen Receipts");
  add_queue("office", "Office Laser");
  set_default("kitchen");

  std::vector<std::future<PrinterState>> reads;
  // std::launch::async puts each read on a thread of its own; the default policy may defer them to
  // get(), where they would run one by one.
  for (int i = 0; i < 8; ++i) reads.push_back(std::async(std::launch::async, read_printer_state));
  for (auto& read : reads) {
    const PrinterState state = read.get();
    EXPECT_TRUE(state.reachable);
    EXPECT_EQ(state.printer_count, 2u);
    EXPECT_EQ(state.default_display_name, "Kitchen Receipts");
    ASSERT_TRUE(state.default_media);
    EXPECT_NEAR(state.default_media->width_mm, 80.0, 0.1);
  }
}

}  // namespace
}  // namespace tillora::printing
