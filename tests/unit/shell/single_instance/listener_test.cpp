/*
 * Runs a real listener on a Unix socket in a temporary directory and checks what it hands on, what
 * it drops and what it leaves on disk. A test starts the fixture's listener, writes raw bytes over
 * client connections, and waits for the handler, called from the pool, to record a notification. A
 * connection's bytes become one message once the peer closes, and connections are served one after
 * another, so the arrival of a later good message shows that an earlier bad one has been dealt
 * with.
 */
#include "shell/single_instance/listener.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/thread_pool.hpp>
#include <fstream>
#include <thread>

#include "tests/unit/shell/single_instance/socket_fixture.hpp"

namespace tillora::shell::single_instance {
namespace {

using namespace std::string_literals;
using namespace testing_support;

class ListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    listener_ = std::make_shared<Listener>(pool_.get_executor(), path_,
                                           [this](std::vector<std::string> arguments, std::string directory) {
                                             received_.add(Notification{std::move(directory), std::move(arguments)});
                                           });
  }
  // The listener is stopped before its pool. join() returns only when the worker threads have
  // ended, so no handler can touch received_ while the members are being destroyed.
  void TearDown() override {
    listener_->stop();
    pool_.stop();
    pool_.join();
  }
  void start() {
    ASSERT_TRUE(listener_->start());
    // Already listening on return: the start lock is let go right after.
    ASSERT_TRUE(is_listening(path_));
  }
  void notify(std::string_view bytes) { send_bytes(connect_to(path_), bytes); }

  boost::asio::thread_pool pool_{2};
  TempDir dir_;
  std::string path_ = dir_.file("guard.sock");
  Received received_;
  std::shared_ptr<Listener> listener_;
};

TEST_F(ListenerTest, HandsOnEachNotificationInOrder) {
  start();
  notify("/a\0\0tillora\0one"s);
  // Nothing follows the double zero, which still parses as one empty argument, hence the {""}
  // expected below.
  notify("/b\0\0"s);
  ASSERT_TRUE(received_.wait_for(2));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"/a", {"tillora", "one"}}, {"/b", {""}}}));
}

TEST_F(ListenerTest, PeerThatNeverClosesHoldsBackLaterNotifications) {
  start();
  auto slow = connect_to(path_);
  send_bytes(slow, "/slow\0\0first"s);
  notify("/quick\0\0second"s);
  EXPECT_FALSE(received_.wait_for(1, 300ms)) << "nothing may be handed on before the open peer finishes";
  slow.reset();
  ASSERT_TRUE(received_.wait_for(2));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"/slow", {"first"}}, {"/quick", {"second"}}}));
}

TEST_F(ListenerTest, MessageArrivingInPiecesIsJoinedBeforeParsing) {
  start();
  auto peer = connect_to(path_);
  for (char c : "/dir\0\0a\0b"s) {
    send_bytes(peer, std::string_view(&c, 1));
    std::this_thread::sleep_for(2ms);
  }
  peer.reset();
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"/dir", {"a", "b"}}}));
}

struct BadInput {
  const char* name;
  std::string bytes;
};

class ListenerBadInput : public ListenerTest, public testing::WithParamInterface<BadInput> {};

TEST_P(ListenerBadInput, IsDroppedAndTheNextStartStillServed) {
  start();
  notify(GetParam().bytes);
  notify("/after\0\0ok"s);
  ASSERT_TRUE(received_.wait_for(1));
  // Served in order, so the bad message had its turn before this one.
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"/after", {"ok"}}}));
}

// The s suffix and the explicit length 6 keep the zero bytes inside the literals. The last case is
// six bytes of path and separator plus kMaxMessageBytes, so it exceeds the cap by six.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerBadInput,
    testing::Values(BadInput{"invalid_utf8", "/w\0\0\xFF\xFE"s},
                    BadInput{"garbage_bytes", std::string("\x80\x00\x00\xC1\xF5\xFF", 6) + std::string(5000, '\xAA')},
                    BadInput{"longer_than_the_cap", "/big\0\0"s + std::string(kMaxMessageBytes, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListenerTest, MessageExactlyAtTheCapIsServed) {
  start();
  // The prefix is six bytes, four of path and two zeros, so the padding brings the total to
  // exactly kMaxMessageBytes.
  auto prefix = "/cap\0\0"s;
  notify(prefix + std::string(kMaxMessageBytes - prefix.size(), 'x'));
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls().front().arguments.front().size(), kMaxMessageBytes - prefix.size());
}

TEST_F(ListenerTest, ThrowingHandlerDoesNotEndListening) {
  int calls = 0;
  // Replaces the fixture's listener before either has started. The first call throws and records
  // nothing, so only the second message shows up.
  listener_ = std::make_shared<Listener>(pool_.get_executor(), path_, [&](std::vector<std::string> args, std::string) {
    if (++calls == 1) throw std::runtime_error("callback failed");
    received_.add(Notification{"", std::move(args)});
  });
  start();
  notify("/\0\0first"s);
  notify("/\0\0second"s);
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"", {"second"}}}));
}

class ListenerFileMode : public ListenerTest, public testing::WithParamInterface<mode_t> {};

TEST_P(ListenerFileMode, SocketFileIsOwnerOnlyWhateverTheUmask) {
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test. 0277 would cut a requested 0600 down to 0400, while 0000 would take nothing away from a
  // wider mode.
  auto previous = ::umask(GetParam());
  bool up = listener_->start();
  ::umask(previous);
  ASSERT_TRUE(up);
  struct stat st{};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, ListenerFileMode, testing::Values(0000, 0022, 0277));

TEST_F(ListenerTest, StopDeletesTheFileAndEndsListening) {
  start();
  listener_->stop();
  EXPECT_FALSE(std::filesystem::exists(path_));
  notify("/\0\0late"s);
  EXPECT_FALSE(received_.wait_for(1, 100ms));
}

TEST_F(ListenerTest, StopLeavesAFileThatIsNoLongerItsOwn) {
  start();
  // With its socket file unlinked and a regular file under the same name, the listener has to
  // notice that the path no longer leads to its own socket before it deletes anything.
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  std::ofstream(path_) << "someone else's";
  listener_->stop();
  EXPECT_TRUE(std::filesystem::is_regular_file(path_));
}

TEST_F(ListenerTest, StopBeforeTheBindLeavesNoFile) {
  listener_->stop();
  EXPECT_FALSE(listener_->start());
  pool_.wait();
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(ListenerTest, PathAlreadyBoundElsewhereLeavesItAlone) {
  // Someone else listens there; this listener must neither take nor delete it.
  auto address = unix_address(path_);
  UniqueFd other(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_EQ(::bind(other.get(), address->get(), address->length), 0);
  ASSERT_EQ(::listen(other.get(), 1), 0);
  EXPECT_FALSE(listener_->start());
  listener_->stop();
  pool_.wait();
  EXPECT_TRUE(std::filesystem::is_socket(path_));
}

// Another user cannot connect to a 0600 socket; to see that the listener's own
// check holds too, the file is opened up and a child running as "nobody" tries.
TEST_F(ListenerTest, ConnectionFromAnotherUserIsDroppedUnread) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  start();
  ASSERT_EQ(::chmod(dir_.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
  // Worked out before the fork: the pool's threads do not exist in the child, and a lock one of
  // them held would stay locked there, so the child keeps to plain system calls and _exit.
  auto address = *unix_address(path_);
  const std::string foreign = "/foreign\0\0intruder"s;
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since giving up root would take away the right to change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, address.get(), address.length) != 0) ::_exit(3);
    // The listener may already have dropped the connection; that is the point.
    (void)::send(fd, foreign.data(), foreign.size(), MSG_NOSIGNAL);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not reach the socket";
  // Were the foreign bytes accepted, they would be recorded ahead of this message, as connections
  // are served in order.
  notify("/own\0\0user"s);
  ASSERT_TRUE(received_.wait_for(1));
  EXPECT_EQ(received_.calls(), (std::vector<Notification>{{"/own", {"user"}}}));
}

}  // namespace
}  // namespace tillora::shell::single_instance
