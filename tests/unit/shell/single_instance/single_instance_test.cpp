#include "shell/single_instance/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "shell/single_instance/invocation.hpp"
#include "shell/single_instance/listener.hpp"
#include "shell/single_instance/probe.hpp"
#include "shell/single_instance/start_lock.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/unit/shell/single_instance/socket_fixture.hpp"

namespace tillora::shell::single_instance {
namespace {

using namespace std::string_literals;
using namespace testing_support;
using ::tillora::testing_support::unbuilt_app;

// Without a runtime directory the guard's path is fixed under /tmp; a
// per-process identifier keeps parallel test runs apart.
class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = value;
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    app_->resources().clear();
    ::unlink(path_.c_str());
    std::filesystem::remove_all(lock_path_);
    if (saved_runtime_) ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
  }

  SingleInstance guard(std::string identifier) {
    return SingleInstance(
        [this](platform::App& app, std::vector<std::string> arguments, std::string directory) {
          app_seen_ = &app;
          received_.add(Notification{std::move(directory), std::move(arguments)});
        },
        std::move(identifier));
  }

  std::string identifier_ = "test.tillora-guard." + std::to_string(::getpid());
  std::string path_ = "/tmp/test_tillora_guard_" + std::to_string(::getpid()) + "_si.sock";
  std::string lock_path_ = start_lock_path(path_);
  // Declared before the application, so they outlive the worker threads the
  // application owns, which deliver into them until it is destroyed.
  Received received_;
  platform::App* app_seen_ = nullptr;
  std::unique_ptr<platform::App> app_ = unbuilt_app();

 private:
  std::optional<std::string> saved_runtime_;
};

TEST_F(SingleInstanceTest, FirstStartListensAndCallsBackWithTheApplication) {
  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  EXPECT_EQ(app_->resources().size(), 1u);
  ASSERT_TRUE(is_listening(path_));

  auto message = build_message("/srv/till", std::vector<std::string>{"tillora", "--again"});
  EXPECT_EQ(notify_running_instance(path_, message), ProbeOutcome::notified);
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"/srv/till", {"tillora", "--again"}}}));
  EXPECT_EQ(app_seen_, app_.get());
}

// A start whose build fails after the guard took over ends abnormally: the
// socket file stays, as after a crash, for the next start to find unanswered.
TEST_F(SingleInstanceTest, AFailedBuildLeavesTheSocketFile) {
  ::tillora::testing_support::FakeShell shell{.backend_failure = "cannot open the display"};
  shell.extensions.push_back(std::make_unique<SingleInstance>(guard(identifier_)));
  auto app = shell.build();
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "cannot open the display");
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_FALSE(is_listening(path_));
}

TEST_F(SingleInstanceTest, ClearingTheResourceTableDeletesTheSocketFile) {
  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  ASSERT_TRUE(is_listening(path_));
  app_->resources().clear();
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplacedByALiveOne) {
  auto address = unix_address(path_);
  UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_EQ(::bind(stale.get(), address->get(), address->length), 0);
  stale.reset();
  ASSERT_EQ(notify_running_instance(path_, "/\0\0x"s), ProbeOutcome::nobody_listening);

  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  ASSERT_TRUE(is_listening(path_));
  EXPECT_EQ(notify_running_instance(path_, "/\0\0x"s), ProbeOutcome::notified);
  EXPECT_TRUE(received_.wait_for(1));
}

TEST_F(SingleInstanceTest, IdentifierTooLongForTheAddressRunsUnguarded) {
  ASSERT_TRUE(guard(std::string(sizeof(sockaddr_un::sun_path), 'x')).setup(*app_).has_value());
  EXPECT_EQ(app_->resources().size(), 0u);
}

TEST_F(SingleInstanceTest, PathThatCannotBeUsedRunsUnguarded) {
  // A link to itself answers the probe with neither "missing" nor "refused".
  ASSERT_EQ(::symlink(path_.c_str(), path_.c_str()), 0);
  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  EXPECT_EQ(app_->resources().size(), 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(path_)) << "an unusable path is left as it is";
}

TEST_F(SingleInstanceTest, LockPathThatCannotBeUsedRunsUnguardedAndLeavesIt) {
  ASSERT_TRUE(std::filesystem::create_directory(lock_path_));
  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  EXPECT_EQ(app_->resources().size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "an unguarded start does not listen";
  EXPECT_TRUE(std::filesystem::is_directory(lock_path_));
}

// A start that found nobody listening, but found the lock taken, waits and
// then hands over to whoever took it instead of replacing its socket.
TEST_F(SingleInstanceTest, StartThatWaitedForTheLockHandsOverToTheHolder) {
  UniqueFd held(::open(lock_path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The inherited descriptor shares the parent's lock; dropping it leaves
    // the lock to the parent alone.
    held.reset();
    auto app = unbuilt_app();
    (void)guard(identifier_).setup(*app);
    ::_exit(3);
  }
  // Enough for the child to probe and reach the lock; had it not, it would
  // find the listener at its first probe and still hand over.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the child ended before the lock was free";
  auto listener = std::make_shared<Listener>(app_->runtime().pool().get_executor(), path_,
                                             [this](std::vector<std::string> arguments, std::string directory) {
                                               received_.add(Notification{std::move(directory), std::move(arguments)});
                                             });
  ASSERT_TRUE(listener->start());
  held.reset();

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(received_.wait_for(1));
  listener->stop();
}

// A second start hands its directory and command line over and ends with
// status 0 from inside setup, before anything else of start-up runs.
TEST_F(SingleInstanceTest, SecondStartNotifiesTheRunningInstanceAndExitsWithZero) {
  testing::FLAGS_gtest_death_test_style = "fast";
  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  ASSERT_TRUE(is_listening(path_));
  auto second_app = unbuilt_app();
  EXPECT_EXIT(
      {
        (void)guard(identifier_).setup(*second_app);
        std::fprintf(stderr, "setup returned\n");
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "^$");
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{current_directory(), command_line()}}));
}

}  // namespace
}  // namespace tillora::shell::single_instance

namespace tillora::shell::single_instance {
namespace {

using namespace testing_support;

// The user's runtime directory, which only this user can enter; the shared
// path under /tmp is where others may have put anything.
class SingleInstanceInRuntimeDirectoryTest : public SingleInstanceTest {
 protected:
  void SetUp() override {
    SingleInstanceTest::SetUp();
    ASSERT_EQ(::chmod(runtime_.path.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime_.path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    SingleInstanceTest::TearDown();
  }

  TempDir runtime_;
  std::string own_path_ = runtime_.file("test_tillora_guard_" + std::to_string(::getpid()) + "_si.sock");
};

TEST_F(SingleInstanceInRuntimeDirectoryTest, NothingOnTheSharedPathKeepsTheGuardFromTheRuntimeDirectory) {
  const struct {
    const char* what;
    std::function<void(const std::string& socket, const std::string& lock)> plant;
  } cases[] = {
      {"a link to itself", [](auto& socket, auto&) { std::filesystem::create_symlink(socket, socket); }},
      {"a directory at the lock's path", [](auto&, auto& lock) { std::filesystem::create_directory(lock); }},
      {"a regular file", [](auto& socket, auto&) { std::ofstream(socket) << "x"; }},
      {"a socket nobody listens on", [](auto& socket, auto&) {
         auto address = unix_address(socket);
         UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         (void)::bind(stale.get(), address->get(), address->length);
       }},
  };
  for (const auto& c : cases) {
    c.plant(path_, lock_path_);
    const auto planted = std::filesystem::symlink_status(path_).type();
    ASSERT_TRUE(guard(identifier_).setup(*app_).has_value()) << c.what;
    EXPECT_EQ(app_->resources().size(), 1u) << c.what;
    EXPECT_TRUE(is_listening(own_path_)) << c.what;
    EXPECT_EQ(std::filesystem::symlink_status(path_).type(), planted) << c.what << ": left as it was";
    app_->resources().clear();
    EXPECT_FALSE(std::filesystem::exists(own_path_)) << c.what;
    ::unlink(path_.c_str());
    std::filesystem::remove_all(lock_path_);
  }
}

TEST_F(SingleInstanceInRuntimeDirectoryTest, SecondStartHandsOverThroughTheRuntimeDirectory) {
  testing::FLAGS_gtest_death_test_style = "fast";
  ASSERT_TRUE(guard(identifier_).setup(*app_).has_value());
  ASSERT_TRUE(is_listening(own_path_));
  EXPECT_FALSE(std::filesystem::exists(path_));
  auto second_app = unbuilt_app();
  EXPECT_EXIT(
      {
        (void)guard(identifier_).setup(*second_app);
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_TRUE(received_.wait_for(1));
}

// A copy of an earlier release, running when this one is installed, listens
// on the shared path; a new start goes to it rather than opening a second copy.
TEST_F(SingleInstanceInRuntimeDirectoryTest, StartHandsOverToAnOlderCopyOnTheSharedPath) {
  testing::FLAGS_gtest_death_test_style = "fast";
  auto older = std::make_shared<Listener>(app_->runtime().pool().get_executor(), path_,
                                          [this](std::vector<std::string> arguments, std::string directory) {
                                            received_.add(Notification{std::move(directory), std::move(arguments)});
                                          });
  ASSERT_TRUE(older->start());
  auto second_app = unbuilt_app();
  EXPECT_EXIT(
      {
        (void)guard(identifier_).setup(*second_app);
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "^$");
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{current_directory(), command_line()}}));
  EXPECT_FALSE(std::filesystem::exists(own_path_));
  older->stop();
}

}  // namespace
}  // namespace tillora::shell::single_instance
