#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "os/os.hpp"

namespace tillora::os {
namespace {

TEST(Threads, NamesAreKeptAndLongOnesCut) {
  struct Case {
    std::string given;
    std::string kept;
  };
  for (const Case& c : {Case{"blocking", "blocking"}, Case{"exactly-15-byte", "exactly-15-byte"},
                        Case{"a-name-far-too-long-to-keep", "a-name-far-too-"}}) {
    std::string seen;
    std::thread([&] {
      set_current_thread_name(c.given);
      seen = current_thread_name();
    }).join();
    EXPECT_EQ(seen, c.kept) << c.given;
  }
}

TEST(Threads, StackGuardLiesJustBelowTheThreadsStack) {
  for (bool main_thread : {true, false}) {
    std::optional<AddressRange> guard;
    std::uintptr_t local = 0;
    auto probe = [&] {
      // The frame's address, not a local's: AddressSanitizer may move locals
      // to a heap-allocated fake stack.
      local = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
      guard = current_thread_stack_guard();
    };
    if (main_thread)
      probe();
    else
      std::thread(probe).join();
    ASSERT_TRUE(guard) << "main thread: " << main_thread;
    EXPECT_LT(guard->low, guard->high);
    EXPECT_LT(guard->high, local);
    // Stacks grow down from within their size limit; far away means wrong bounds.
    EXPECT_LT(local - guard->high, std::uintptr_t{1} << 30);
  }
}

TEST(Process, ExecutablePathAndCommandLineNameThisProgram) {
  auto path = executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
  EXPECT_EQ(std::filesystem::path(*path).filename(), "unit_os");
  auto arguments = command_line();
  ASSERT_FALSE(arguments.empty());
  EXPECT_TRUE(std::filesystem::equivalent(arguments.front(), *path)) << arguments.front();
  // The test runner passes the test's name on the command line.
  EXPECT_NE(arguments.back().find("gtest"), std::string::npos) << arguments.back();
}

}  // namespace
}  // namespace tillora::os
