/*
 * Checks opening, accepting and sending on local sockets, and the question whether the other end
 * belongs to the same user. The fixture listens on a socket in a fresh directory and connects
 * clients to it; two further tests need just a socket pair and a pipe. accept_local and send_local
 * report failure as -1 with the reason in errno.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "os/os.hpp"

namespace tillora::os {
namespace {

// Close-on-exec is a flag of the descriptor, read with F_GETFD; non-blocking is a status flag,
// read with F_GETFL. The two sets must not be mixed.
bool close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }
bool nonblocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// A listening socket at a path of its own, removed afterwards.
class LocalSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the real name over the X's.
    char pattern[] = "/tmp/tillora-os-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    address_.sun_family = AF_UNIX;
    std::string path = directory_ + "/s";
    // The path must fit sun_path, 108 bytes on Linux. The directory's 22 characters, 2 for "/s"
    // and the closing null make 25.
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    listener_ = open_local_socket(false);
    ASSERT_GE(listener_, 0);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(listener_, 4), 0);
  }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
    std::filesystem::remove_all(directory_);
  }

  // A connect succeeds once the connection is queued at the listener, before anyone accepts it, so
  // one thread can play both sides.
  int connect_client() {
    int client = open_local_socket(false);
    if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0) {
      ::close(client);
      return -1;
    }
    return client;
  }

  std::string directory_;
  sockaddr_un address_{};
  int listener_ = -1;
};

TEST_F(LocalSocketTest, DescriptorsAreCloseOnExecAndBlockOnlyWhenAsked) {
  int blocking = open_local_socket(false);
  int unblocked = open_local_socket(true);
  int client = connect_client();
  ASSERT_GE(client, 0);
  // The listener was opened as blocking, yet the accepted connection is expected to be
  // non-blocking, so accept_local has to see to that itself.
  int accepted = accept_local(listener_);
  ASSERT_GE(accepted, 0) << std::strerror(errno);
  struct Case {
    const char* what;
    int fd;
    bool nonblocking;
  };
  for (const Case& c : {Case{"blocking socket", blocking, false}, Case{"non-blocking socket", unblocked, true},
                        Case{"accepted connection", accepted, true}}) {
    EXPECT_TRUE(close_on_exec(c.fd)) << c.what;
    EXPECT_EQ(nonblocking(c.fd), c.nonblocking) << c.what;
  }
  EXPECT_TRUE(peer_is_same_user(accepted));
  EXPECT_TRUE(peer_is_same_user(client));
  for (int fd : {blocking, unblocked, client, accepted}) ::close(fd);
}

TEST_F(LocalSocketTest, AcceptWithNobodyWaitingReturnsAtOnce) {
  // The fixture's listener would wait in accept, so a non-blocking one takes its place. The old
  // socket file has to go before the bind, which fails on a path that exists. Kept in listener_,
  // the new descriptor is closed by TearDown.
  int listener = open_local_socket(true);
  ::close(listener_);
  listener_ = listener;
  std::filesystem::remove(directory_ + "/s");
  ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
  ASSERT_EQ(::listen(listener_, 4), 0);
  errno = 0;
  EXPECT_EQ(accept_local(listener_), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
}

TEST(LocalSocket, SendToAClosedPeerFailsWithoutRaisingSigpipe) {
  // With the default action a raised SIGPIPE would end this test process.
  auto previous = ::signal(SIGPIPE, SIG_DFL);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  errno = 0;
  // The other end is closed, so the write has no reader and must come back as EPIPE.
  EXPECT_EQ(send_local(pair[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(pair[0]);
  ::signal(SIGPIPE, previous);
}

TEST(LocalSocket, PeerWithoutCredentialsIsNotTrusted) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // A pipe is no socket and has no peer to ask about, and -1 is no descriptor. When the question
  // cannot be answered, the result is false.
  EXPECT_FALSE(peer_is_same_user(pipe_ends[0]));
  EXPECT_FALSE(peer_is_same_user(-1));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace tillora::os
