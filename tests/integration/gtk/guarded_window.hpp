#pragma once
// What the in-process tests of a window share: a small web server of the
// test's own, and a window made and guarded as the shell makes the window
// `main`, with the web-process module loaded so the frame reports arrive.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_menu_bar.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "tests/integration/gtk/main_loop_wait.hpp"

namespace tillora::platform::gtk::testing {

// Fixed pages on a loopback port; every path asked for is kept, in order.
class PageServer {
 public:
  struct Page {
    std::string body;
    std::string type = "text/html";
    std::map<std::string, std::string> headers;
  };

  PageServer();
  // Answers on a socket bound already, from then on.
  explicit PageServer(int bound_socket);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void serve(const std::string& path, Page page) { pages_[path] = std::move(page); }
  // "http://127.0.0.1:<port>", the origin of every page served.
  const std::string& origin() const { return origin_; }
  std::string url(const std::string& path) const { return origin_ + path; }
  bool asked_for(const std::string& path) const;

 private:
  void start(int bound_socket);
  static void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

  GObjectPtr<SoupServer> server_;
  std::string origin_;
  std::map<std::string, Page> pages_;
  std::vector<std::string> asked_;
};

// From the start of the tests, what the process writes to its standard error,
// the shell's log among it, is kept as well as passed on.
void keep_process_output();
// What it wrote so far that the main loop has read.
const std::string& process_output();

// A loopback port bound and not listened on: connections to it are refused,
// and no other test can take it meanwhile, until a server answers on it.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The socket, for a server that answers on it from then on.
  int take() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The context's downloads, as the shell's own handler left them. One that
// fails is told as failed and then as finished.
struct DownloadsSeen {
  int started = 0;
  int finished = 0;
  int failed = 0;
  bool ended() const { return finished == started; }
  int saved() const { return finished - failed; }
};

class GuardedWindow : public ::testing::Test {
 protected:
  void TearDown() override;

  // Makes the window for `start_url`, shown, with the menu bar when one is given.
  void open(const std::string& start_url, const GtkMenuBarModel* menu = nullptr);
  // Waits for the view to have finished its current load.
  bool settled() const { return !webkit_web_view_is_loading(handle_->view); }
  std::string title() const;
  std::string uri() const;
  // The page's script result as text, run as the page's own script runs.
  std::string run_script(const std::string& script);
  // A real click of the mouse at the view's middle, as a user's tap.
  void tap();
  // A real press of the key, named as the X server names it.
  void press(const char* key);

  // Where the shell saves a download of this name.
  static std::string download_path(const std::string& name);

  GObjectPtr<WebKitWebContext> context_;
  DownloadsSeen downloads_;
  std::shared_ptr<WindowHandle> handle_;
};

}  // namespace tillora::platform::gtk::testing
