#include "shell/single_instance/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The guard's path is fixed under /tmp; a per-process identifier keeps
// parallel test runs apart.
class SingleInstanceTest : public testing::Test {
 protected:
  void TearDown() override {
    app_->resources().clear();
    ::unlink(path_.c_str());
    std::filesystem::remove_all(lock_path_);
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
