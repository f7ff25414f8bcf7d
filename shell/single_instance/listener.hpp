#pragma once
// The running instance's side: listens on the socket path and hands every
// notification from a later start to a handler, one connection at a time and
// in the order they were accepted. Nothing here is ever reported; a failure
// leaves the process running without a guard.
#include <sys/types.h>

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tillora::shell::single_instance {

// A message longer than this is dropped unread past this point, so that a
// peer cannot make the running instance hold an unbounded amount of memory.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  using Handler = std::function<void(std::vector<std::string> arguments, std::string directory)>;

  Listener(boost::asio::any_io_executor executor, std::string path, Handler handler);

  // Binds and listens on the calling thread, so that a caller holding the
  // start lock knows the socket is up when this returns; then accepts on the
  // executor. False when it could not listen (or was already stopped).
  bool start();
  // Any thread. Stops accepting, and deletes the socket file when it is still
  // the one this listener bound.
  void stop();
  // Any thread. From now on stop() leaves the socket file where it is.
  void keep_file();

 private:
  struct FileId {
    dev_t device;
    ino_t inode;
  };
  using Strand = boost::asio::strand<boost::asio::any_io_executor>;
  using Protocol = boost::asio::local::stream_protocol;

  bool bind_and_listen();
  void accept_next();
  void accept_one();
  void read_more();
  void deliver();

  Strand strand_;
  std::string path_;
  Handler handler_;
  Protocol::acceptor acceptor_;
  Protocol::socket connection_;
  boost::asio::steady_timer retry_;
  std::array<char, 16 * 1024> chunk_{};
  std::string message_;

  std::mutex mutex_;  // guards the two below between the strand and stop()
  bool stopped_ = false;
  std::optional<FileId> bound_;
};

}  // namespace tillora::shell::single_instance
