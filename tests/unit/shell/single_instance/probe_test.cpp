/*
 * Exercises the two ways a new start sends its message to a copy already running:
 * notify_running_instance, and notify_older_instance, which must find a socket file owned by this
 * user. The tests set something up at a path, probe it, and compare the outcome with what the
 * other side saw. OneShotListener reads a message to its end, IdleListener only reveals whether
 * somebody connected, and forked children are used where another user or a possible hang is
 * involved.
 */
#include "shell/single_instance/probe.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "shell/single_instance/listener.hpp"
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
    // The socket is already listening here, so a probe may connect before the thread reaches
    // accept(). The reading ends when the peer closes.
    reader_ = std::thread([this] {
      UniqueFd peer(::accept(socket_.get(), nullptr, nullptr));
      char buffer[4096];
      for (ssize_t n; (n = ::read(peer.get(), buffer, sizeof buffer)) > 0;) received_.append(buffer, n);
    });
  }
  ~OneShotListener() {
    // Covers a test that did not call received(). It blocks until a peer has connected and closed.
    if (reader_.joinable()) reader_.join();
  }
  // Joining first makes received_ complete and avoids a data race with the reader. Call it once
  // only, since a second join() on the finished thread throws.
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
  // The message is 20020 bytes: 10 of directory, 2 zeros, 7 of "tillora", 1 zero and 20000 of
  // padding.
  EXPECT_EQ(listener.received(), message);
}

// Cut off part-way by the listener, it would fail to send and read as
// nobody to hand over to; it is not sent at all, and the start hears why.
TEST_F(ProbeTest, MessageOverWhatARunningInstanceTakesIsNotSent) {
  OneShotListener listener(path_);
  const std::string message(kMaxMessageBytes + 1, 'a');
  EXPECT_EQ(notify_running_instance(path_, message), ProbeOutcome::too_long);
  // This returns only after a peer has connected and closed, so the probe has to connect even
  // though it then sends nothing.
  EXPECT_EQ(listener.received(), "");
}

TEST_F(ProbeTest, NoFileMeansNobodyIsListening) {
  EXPECT_EQ(notify_running_instance(path_, "x"), ProbeOutcome::nobody_listening);
}

TEST_F(ProbeTest, SocketLeftBehindMeansNobodyIsListening) {
  auto address = unix_address(path_);
  UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_EQ(::bind(stale.get(), address->get(), address->length), 0);
  // Closing the descriptor does not remove the socket file, which from then on refuses
  // connections.
  stale.reset();
  ASSERT_TRUE(std::filesystem::is_socket(path_));
  EXPECT_EQ(notify_running_instance(path_, "x"), ProbeOutcome::nobody_listening);
}

TEST_F(ProbeTest, OtherErrorsLeaveTheStartUnguarded) {
  EXPECT_EQ(notify_running_instance(dir_.file("missing-dir/guard.sock"), "x"), ProbeOutcome::nobody_listening);
  std::ofstream(dir_.file("file")) << "x";
  EXPECT_EQ(notify_running_instance(dir_.file("file/guard.sock"), "x"), ProbeOutcome::unusable);  // ENOTDIR
  // At 205 characters this path does not fit in sun_path. The next one holds a zero byte, so read
  // as a C string it would end at "/tmp/a".
  EXPECT_EQ(notify_running_instance("/tmp/" + std::string(200, 'x'), "x"), ProbeOutcome::unusable);
  EXPECT_EQ(notify_running_instance(std::string("/tmp/a\0b", 8), "x"), ProbeOutcome::unusable);
}

// Bound and listening, but nothing is ever accepted: what reaches it stays in its queue.
class IdleListener {
 public:
  IdleListener(const std::string& path, int backlog) {
    auto address = unix_address(path);
    socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::bind(socket_.get(), address->get(), address->length) != 0 || ::listen(socket_.get(), backlog) != 0)
      throw std::runtime_error("cannot listen");
  }
  // The listening socket is non-blocking, so accept4 fails at once when nobody is queued. A queued
  // connection is taken off the queue by the call.
  bool was_connected_to() {
    UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return static_cast<bool>(peer);
  }

 private:
  UniqueFd socket_;
};

TEST_F(ProbeTest, OlderInstanceOnASocketFileOfThisUserIsNotified) {
  OneShotListener listener(path_);
  auto message = build_message("/home/till", std::vector<std::string>{"tillora", std::string(20000, 'a')});
  EXPECT_EQ(notify_older_instance(path_, message), ProbeOutcome::notified);
  EXPECT_EQ(listener.received(), message);
}

// Anyone may put things on the shared path; a link there could lead the
// message to another socket of this user's, such as a live instance's.
TEST_F(ProbeTest, OlderInstanceIsSoughtOnlyInASocketFileOfThisUser) {
  IdleListener elsewhere(dir_.file("elsewhere.sock"), 4);
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a link to a live listener", [&](const std::string& path) {
         std::filesystem::create_symlink(dir_.file("elsewhere.sock"), path);
       }},
      {"a regular file", [](const std::string& path) { std::ofstream(path) << "x"; }},
      {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(path_);
    c.plant(path_);
    // The planted things may fail in different ways, so only the absence of a handover is
    // required. The check on elsewhere catches a link that was followed.
    EXPECT_NE(notify_older_instance(path_, "x"), ProbeOutcome::notified) << c.what;
    EXPECT_FALSE(elsewhere.was_connected_to()) << c.what;
  }
  std::filesystem::remove_all(path_);
  EXPECT_EQ(notify_older_instance(path_, "x"), ProbeOutcome::nobody_listening);
}

TEST_F(ProbeTest, OlderInstanceOnASocketFileOfAnotherUserIsNotTried) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  IdleListener listener(path_, 4);
  // Only the file changes hands while the listening process stays the same, so the refusal has to
  // come from looking at the file, and was_connected_to() shows that no connection was made.
  ASSERT_EQ(::lchown(path_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(notify_older_instance(path_, "x"), ProbeOutcome::unusable);
  EXPECT_FALSE(listener.was_connected_to());
}

// A listener that never accepts would hold a blocking connect for good once
// its queue is full; the probe for an older copy gives up at once instead.
TEST_F(ProbeTest, OlderInstanceWithAFullQueueIsGivenUpOn) {
  IdleListener listener(path_, 0);
  std::vector<UniqueFd> queued;
  for (;;) {
    UniqueFd filler(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    auto address = unix_address(path_);
    // A non-blocking connect fails instead of waiting once the queue is full, which ends the loop.
    if (::connect(filler.get(), address->get(), address->length) != 0) break;
    queued.push_back(std::move(filler));
  }
  ASSERT_FALSE(queued.empty());
  // Probing in a child lets the parent kill it if it hangs: the parent polls 500 times at 10 ms,
  // about five seconds. The outcome comes back as the exit status.
  pid_t child = ::fork();
  if (child == 0) ::_exit(static_cast<int>(notify_older_instance(path_, "x")));
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 500 && ended == 0; ++tries) {
    ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(10ms);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the probe waited on the full queue";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ProbeOutcome::unusable));
}

// The listener on the shared path may belong to someone else; such a listener
// must learn nothing about this start.
TEST_F(ProbeTest, ListenerOfAnotherUserIsSentNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The child, running as the other user, has to create its socket file in this directory.
  ASSERT_EQ(::chmod(dir_.path.c_str(), 0777), 0);
  auto address = *unix_address(path_);
  // ready tells the parent that the child is listening; report brings back how many bytes the
  // child read.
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
  // With the parent's copy of the write end closed, a child that dies early gives end of file here
  // rather than an endless wait.
  ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's listener did not start";

  EXPECT_EQ(notify_running_instance(path_, build_message("/home/till", std::vector<std::string>{"tillora"})),
            ProbeOutcome::unusable);

  long total = -1;
  // The child reports only after its peer closes, so a zero means that a connection was made and
  // dropped without a byte sent. The initial -1 keeps a failed read from passing as zero.
  EXPECT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
  EXPECT_EQ(total, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(report[0]);
}

}  // namespace
}  // namespace tillora::shell::single_instance
