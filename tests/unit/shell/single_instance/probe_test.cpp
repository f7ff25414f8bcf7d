#include "shell/single_instance/probe.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/unit/shell/single_instance/socket_fixture.hpp"

namespace tillora::shell::single_instance {
namespace {

using namespace std::string_literals;
using namespace testing_support;

// Accepts one connection and keeps everything it sends.
class OneShotListener {
 public:
  explicit OneShotListener(const std::string& path) {
    auto address = unix_address(path);
    socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::bind(socket_.get(), address->get(), address->length) != 0 || ::listen(socket_.get(), 4) != 0)
      throw std::runtime_error("cannot listen");
    reader_ = std::thread([this] {
      UniqueFd peer(::accept(socket_.get(), nullptr, nullptr));
      char buffer[4096];
      for (ssize_t n; (n = ::read(peer.get(), buffer, sizeof buffer)) > 0;) received_.append(buffer, n);
    });
  }
  ~OneShotListener() {
    if (reader_.joinable()) reader_.join();
  }
  std::string received() {
    reader_.join();
    return received_;
  }

 private:
  UniqueFd socket_;
  std::thread reader_;
  std::string received_;
};

class ProbeTest : public testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.file("guard.sock");
};

TEST_F(ProbeTest, SendsTheWholeMessageToARunningInstance) {
  OneShotListener listener(path_);
  // Longer than the 8 KiB buffer, so it goes out in several pieces.
  auto message = build_message("/home/till", std::vector<std::string>{"tillora", std::string(20000, 'a')});
  EXPECT_EQ(notify_running_instance(path_, message), ProbeOutcome::notified);
  EXPECT_EQ(listener.received(), message);
}

TEST_F(ProbeTest, NoFileMeansNobodyIsListening) {
  EXPECT_EQ(notify_running_instance(path_, "x"), ProbeOutcome::nobody_listening);
}

TEST_F(ProbeTest, SocketLeftBehindMeansNobodyIsListening) {
  auto address = unix_address(path_);
  UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_EQ(::bind(stale.get(), address->get(), address->length), 0);
  stale.reset();
  ASSERT_TRUE(std::filesystem::is_socket(path_));
  EXPECT_EQ(notify_running_instance(path_, "x"), ProbeOutcome::nobody_listening);
}

TEST_F(ProbeTest, OtherErrorsLeaveTheStartUnguarded) {
  EXPECT_EQ(notify_running_instance(dir_.file("missing-dir/guard.sock"), "x"), ProbeOutcome::nobody_listening);
  std::ofstream(dir_.file("file")) << "x";
  EXPECT_EQ(notify_running_instance(dir_.file("file/guard.sock"), "x"), ProbeOutcome::unusable);  // ENOTDIR
  EXPECT_EQ(notify_running_instance("/tmp/" + std::string(200, 'x'), "x"), ProbeOutcome::unusable);
  EXPECT_EQ(notify_running_instance(std::string("/tmp/a\0b", 8), "x"), ProbeOutcome::unusable);
}

// The listener on the shared path may belong to someone else; such a listener
// must learn nothing about this start.
TEST_F(ProbeTest, ListenerOfAnotherUserIsSentNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  auto address = *unix_address(path_);
  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, address.get(), address.length) != 0 || ::chmod(address.address.sun_path, 0666) != 0 ||
        ::listen(fd, 1) != 0)
      ::_exit(3);
    (void)!::write(ready[1], "r", 1);
    int peer = ::accept(fd, nullptr, nullptr);
    long total = 0;
    char buffer[256];
    for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) total += n;
    (void)!::write(report[1], &total, sizeof total);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(report[1]);
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener did not start";

  EXPECT_EQ(notify_running_instance(path_, build_message("/home/till", std::vector<std::string>{"tillora"})),
            ProbeOutcome::unusable);

  long total = -1;
  EXPECT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
  EXPECT_EQ(total, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(report[0]);
}

}  // namespace
}  // namespace tillora::shell::single_instance
