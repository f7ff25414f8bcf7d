#pragma once
// A private CUPS daemon for each test, started by cupsd-private in a scratch
// directory that this process's libcups is pointed at. Needs root, as the
// daemon does; without it the tests skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tillora::printing::test_support {

namespace fs = std::filesystem;

struct ScratchDirectory {
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tillora-cups-test.XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path); }
  std::string path;
};

class PrivatePrintSystem : public ::testing::Test {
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

  // A queue on a fake device that behaves as `behaviour` names (see tillora-fake).
  static void add_device_queue(const std::string& name, const std::string& behaviour,
                               std::optional<std::string> ppd = std::nullopt) {
    std::string arguments = "add-device-queue '" + dir_ + "' '" + name + "' '" + behaviour + "'";
    if (ppd) arguments += " '" + *ppd + "'";
    ASSERT_EQ(cupsd(arguments), 0);
  }

  static void set_error_policy(const std::string& name, const std::string& policy) {
    ASSERT_EQ(cupsd("set-error-policy '" + dir_ + "' '" + name + "' '" + policy + "'"), 0);
  }

  // What the fake device kept of one job.
  static fs::path device_file(const std::string& queue, int job_id, const char* extension) {
    return fs::path(dir_) / "out" / (queue + "-" + std::to_string(job_id) + extension);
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

}  // namespace tillora::printing::test_support
