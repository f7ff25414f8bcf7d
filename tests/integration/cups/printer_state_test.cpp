// Reading the print system through libcups, against a private daemon started
// by cupsd-private for each test. Needs root, as the daemon does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/gtk/cups_printers.hpp"

namespace tillora::platform::gtk {
namespace {

namespace fs = std::filesystem;

struct ScratchDirectory {
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tillora-cups-test.XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path); }
  std::string path;
};

class PrivatePrintSystem : public testing::Test {
 protected:
  // libcups reads the server and the home directory once per process, so every
  // test, repeated or not, reuses one directory and the daemon restarts in it.
  static void SetUpTestSuite() {
    if (geteuid() != 0 || !dir_.empty()) return;
    static const ScratchDirectory scratch;
    dir_ = scratch.path;
    setenv("CUPS_SERVER", (fs::path(dir_) / "cups.sock").c_str(), 1);
    fs::create_directories(fs::path(dir_) / "home");
    setenv("HOME", (fs::path(dir_) / "home").c_str(), 1);
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the private print daemon needs root";
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    ASSERT_EQ(cupsd("start"), 0);
  }

  void TearDown() override {
    if (geteuid() != 0) return;
    cupsd("stop");
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != "home") fs::remove_all(entry.path());
    }
  }

  static int cupsd(const std::string& arguments) {
    const std::string command =
        std::string("'" TILLORA_CUPS_TEST_DIR "/cupsd-private' ") + arguments;
    return std::system(command.c_str());
  }

  static void add_queue(const std::string& name, std::optional<std::string> info = std::nullopt) {
    std::string arguments = "add-queue '" + dir_ + "' '" + name + "'";
    if (info) arguments += " '" + *info + "'";
    ASSERT_EQ(cupsd(arguments), 0);
  }

  static void set_default(const std::string& name) {
    ASSERT_EQ(cupsd("set-default '" + dir_ + "' '" + name + "'"), 0);
  }

  static pid_t daemon_pid() {
    pid_t pid = 0;
    std::ifstream(fs::path(dir_) / "cupsd.pid") >> pid;
    return pid;
  }

  static int cupsd(const char* verb) { return cupsd(std::string(verb) + " '" + dir_ + "'"); }

  static inline std::string dir_;
};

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
  add_queue("Front_Counter", "");
  set_default("Front_Counter");
  EXPECT_EQ(read_printer_state().default_display_name, "Front_Counter");
}

TEST_F(PrivatePrintSystem, QueuesWithoutADefaultHaveNoDefaultName) {
  add_queue("kitchen", "Kitchen Receipts");
  const PrinterState state = read_printer_state();
  EXPECT_EQ(state.printer_count, 1u);
  EXPECT_FALSE(state.default_display_name);
}

TEST_F(PrivatePrintSystem, UserChoiceOverridesTheServerDefault) {
  add_queue("kitchen", "Kitchen Receipts");
  add_queue("office", "Office Laser");
  set_default("kitchen");
  setenv("LPDEST", "office", 1);
  EXPECT_EQ(read_printer_state().default_display_name, "Office Laser");
  setenv("LPDEST", "no_such_queue", 1);
  EXPECT_FALSE(read_printer_state().default_display_name);
}

TEST_F(PrivatePrintSystem, RejectingDefaultIsReportedAsNotAccepting) {
  add_queue("kitchen", "Kitchen Receipts");
  set_default("kitchen");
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
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const PrinterState state = read_printer_state();
  g_autoptr(GtkPageSetup) setup = new_page_setup(state.default_media);
  kill(pid, SIGCONT);

  EXPECT_FALSE(state.reachable);
  g_autoptr(GtkPaperSize) toolkit_default = gtk_paper_size_new(nullptr);
  EXPECT_STREQ(gtk_paper_size_get_name(gtk_page_setup_get_paper_size(setup)),
               gtk_paper_size_get_name(toolkit_default));
}

void expect_zero_margins(GtkPageSetup* setup) {
  EXPECT_EQ(gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS), 0.0);
  EXPECT_EQ(gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS), 0.0);
  EXPECT_EQ(gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS), 0.0);
  EXPECT_EQ(gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS), 0.0);
}

TEST_F(PrivatePrintSystem, PageSetupTakesTheDefaultPrintersPaper) {
  add_queue("kitchen", "Kitchen Receipts");
  set_default("kitchen");

  g_autoptr(GtkPageSetup) setup = new_page_setup(read_printer_state().default_media);
  ASSERT_NE(setup, nullptr);
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
  // The receipt queue's 226.8 x 566.9 pt page, in millimetres.
  EXPECT_NEAR(gtk_paper_size_get_width(paper, GTK_UNIT_MM), 80.0, 0.1);
  EXPECT_NEAR(gtk_paper_size_get_height(paper, GTK_UNIT_MM), 200.0, 0.1);
  EXPECT_EQ(gtk_page_setup_get_orientation(setup), GTK_PAGE_ORIENTATION_PORTRAIT);
  expect_zero_margins(setup);
}

TEST_F(PrivatePrintSystem, PageSetupWithoutADefaultKeepsTheToolkitPaper) {
  add_queue("kitchen", "Kitchen Receipts");

  g_autoptr(GtkPageSetup) setup = new_page_setup(read_printer_state().default_media);
  g_autoptr(GtkPaperSize) toolkit_default = gtk_paper_size_new(nullptr);
  EXPECT_TRUE(gtk_paper_size_is_equal(gtk_page_setup_get_paper_size(setup), toolkit_default));
  expect_zero_margins(setup);
}

}  // namespace
}  // namespace tillora::platform::gtk
