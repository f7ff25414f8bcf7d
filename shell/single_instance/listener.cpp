/*
 * Listens on a local socket file and hands the messages sent by the same user's processes to a
 * handler. Once start() has bound the file, the work is a loop on one strand: wait, accept, read
 * until the sender closes its end, deliver, wait again, so one connection is served at a time. The
 * mutex guards bound_ and stopped_, which stop() and keep_file() change from outside the strand.
 * Pending callbacks hold a shared pointer to the listener, so a shared pointer must own it before
 * start() or stop() is called.
 */
#include "shell/single_instance/listener.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <exception>

#include "base/unique_fd.hpp"
#include "os/os.hpp"
#include "shell/single_instance/message.hpp"
#include "shell/single_instance/socket_path.hpp"

namespace tillora::shell::single_instance {
namespace {

using platform::UniqueFd;

// Keeps a failing accept (out of descriptors) from spinning the worker.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

}  // namespace

// Acceptor, connection and timer share the strand, so their callbacks do not overlap and message_
// needs no lock.
Listener::Listener(boost::asio::any_io_executor executor, std::string path, Handler handler)
    : strand_(boost::asio::make_strand(std::move(executor))),
      path_(std::move(path)),
      handler_(std::move(handler)),
      acceptor_(strand_),
      connection_(strand_),
      retry_(strand_) {}

bool Listener::start() {
  if (!bind_and_listen()) return false;
  boost::asio::post(strand_, [self = shared_from_this()] { self->accept_next(); });
  return true;
}

// With bound_ empty, a later stop() deletes no file but still closes the sockets.
void Listener::keep_file() {
  std::lock_guard lock(mutex_);
  bound_.reset();
}

void Listener::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    struct stat now{};
    // The file is deleted only if its device and inode are those noted at bind time; a file that
    // another process has since put at this path stays.
    if (bound_ && ::lstat(path_.c_str(), &now) == 0 && now.st_dev == bound_->device && now.st_ino == bound_->inode)
      ::unlink(path_.c_str());
    bound_.reset();
  }
  // The sockets are closed on the strand, where the loop uses them; waits still pending then end
  // with operation_aborted.
  boost::asio::post(strand_, [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->retry_.cancel();
    self->acceptor_.close(ignored);
    self->connection_.close(ignored);
  });
}

bool Listener::bind_and_listen() {
  auto address = unix_address(path_);
  if (!address) return false;
  std::lock_guard lock(mutex_);
  // A stop() that came before start() holds: nothing is bound afterwards.
  if (stopped_) return false;
  UniqueFd socket(os::open_local_socket(true));
  if (!socket) return false;
  // The file takes the socket's mode, narrowed by the umask, at bind time:
  // setting it first leaves no moment in which other users may connect.
  if (::fchmod(socket.get(), S_IRUSR | S_IWUSR) != 0) return false;
  // Binding fails when a file already exists at the path, so one left by an earlier process must
  // be gone by now.
  if (::bind(socket.get(), address->get(), address->length) != 0) return false;
  struct stat bound{};
  if (::lstat(path_.c_str(), &bound) != 0) return false;
  bound_ = FileId{bound.st_dev, bound.st_ino};
  // A stricter umask would lock this user out as well; the mode is exactly 0600.
  if (::chmod(path_.c_str(), S_IRUSR | S_IWUSR) != 0) return false;
  if (::listen(socket.get(), SOMAXCONN) != 0) return false;
  boost::system::error_code error;
  acceptor_.assign(Protocol(), socket.get(), error);
  if (error) return false;
  // The acceptor owns the descriptor only after a successful assign; until here each early return
  // lets UniqueFd close it.
  socket.release();
  return true;
}

void Listener::accept_next() {
  acceptor_.async_wait(Protocol::acceptor::wait_read, [self = shared_from_this()](boost::system::error_code error) {
    // The second test catches a close that came after the wait had already succeeded, when the
    // error code no longer tells of it.
    if (error == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) return;
    self->accept_one();
  });
}

void Listener::accept_one() {
  UniqueFd peer(os::accept_local(acceptor_.native_handle()));
  if (!peer) {
    // These errors need no pause, as waiting for the next connection is enough. After others the
    // socket may still be readable, and waiting again would return at once.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return accept_next();
    retry_.expires_after(kAcceptRetry);
    retry_.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (!error) self->accept_next();
    });
    return;
  }
  // Connections from other users are dropped unread.
  if (!os::peer_is_same_user(peer.get())) return accept_next();
  boost::system::error_code error;
  connection_.assign(Protocol(), peer.get(), error);
  if (error) return accept_next();
  peer.release();
  message_.clear();
  read_more();
}

void Listener::read_more() {
  connection_.async_read_some(
      boost::asio::buffer(chunk_), [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
        if (error == boost::asio::error::operation_aborted) return;
        if (error == boost::asio::error::eof) return self->deliver();
        boost::system::error_code ignored;
        // The size is checked before appending, so message_ stays within the limit; a message of
        // exactly kMaxMessageBytes is still taken, and a longer one is dropped whole.
        if (error || self->message_.size() + size > kMaxMessageBytes) {
          self->connection_.close(ignored);
          return self->accept_next();
        }
        self->message_.append(self->chunk_.data(), size);
        self->read_more();
      });
}

// Runs when the sender has closed its end, which is what marks a message as complete. Text that
// does not parse is dropped, and the loop goes on either way.
void Listener::deliver() {
  if (auto notification = parse_message(message_)) {
    // A throwing handler must not end the listening: the next start still
    // deserves an answer.
    try {
      handler_(std::move(notification->arguments), std::move(notification->directory));
    } catch (const std::exception&) {
    }
  }
  message_.clear();
  // clear() alone would keep the buffer of a large message allocated while the listener waits.
  message_.shrink_to_fit();
  boost::system::error_code ignored;
  connection_.close(ignored);
  accept_next();
}

}  // namespace tillora::shell::single_instance
