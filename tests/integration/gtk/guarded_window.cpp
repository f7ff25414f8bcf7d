/*
 * Gives GTK tests a web view in a real window, a local HTTP server to load pages from, and ways to
 * act on the page as a user or a script would. GuardedWindow::open builds the context, the view
 * and the window and starts the load, so it has to run before the methods that reach through
 * handle_. The server's answers, the download counters and the captured standard error all come
 * from callbacks, so they move on only while the main loop runs.
 */
#include "tests/integration/gtk/guarded_window.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/gtk/download_saving.hpp"
#include "platform/gtk/web_view_guards.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform::gtk::testing {

PageServer::PageServer() : server_(soup_server_new("server-header", "TilloraTestPages", nullptr)) { start(-1); }

PageServer::PageServer(int bound_socket) : server_(soup_server_new("server-header", "TilloraTestPages", nullptr)) {
  start(bound_socket);
}

// Serves on a port of the kernel's choosing when bound_socket is negative, otherwise on that
// socket, which must be bound but need not listen yet. A failure is recorded against the test and
// leaves origin_ as it was.
void PageServer::start(int bound_socket) {
  soup_server_add_handler(server_.get(), nullptr, answer, this, nullptr);
  GError* error = nullptr;
  bool listening = false;
  if (bound_socket < 0) {
    listening = soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
  } else if (::listen(bound_socket, SOMAXCONN) != 0) {
    ::close(bound_socket);
  } else if (GObjectPtr<GSocket> socket(g_socket_new_from_fd(bound_socket, &error)); socket) {
    listening = soup_server_listen_socket(server_.get(), socket.get(), SoupServerListenOptions{}, &error);
  }
  if (!listening) {
    ADD_FAILURE() << "the page server did not start: " << (error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  GSList* uris = soup_server_get_uris(server_.get());
  if (uris) origin_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// The handler holds a bare pointer to this object, so the server drops its connections before the
// members go.
PageServer::~PageServer() { soup_server_disconnect(server_.get()); }

bool PageServer::asked_for(const std::string& path) const {
  return std::find(asked_.begin(), asked_.end(), path) != asked_.end();
}

void PageServer::answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  auto* server = static_cast<PageServer*>(self);
  // Recorded before the lookup, so asked_for also finds paths that were answered with 404.
  server->asked_.emplace_back(path);
  const auto found = server->pages_.find(path);
  if (found == server->pages_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const Page& page = found->second;
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : page.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  // Set after the page's own headers so that no-store wins over theirs; a page taken from a cache
  // would not show up in asked_.
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_server_message_set_status(message, 200, nullptr);
  // The type given here replaces a Content-Type from page.headers, and the body is copied, so the
  // response does not lean on pages_.
  soup_server_message_set_response(message, page.type.c_str(), SOUP_MEMORY_COPY, page.body.data(), page.body.size());
}

namespace {

struct Output {
  int passed_to = -1;
  std::string kept;
};

Output& output() {
  static Output kept;
  return kept;
}

// Empties the pipe on each wake-up: 5000 waiting bytes take reads of 4096 and 904, and the next
// returns -1 because the pipe is non-blocking, which ends the loop. Bytes are kept before they are
// passed on, so a failed write does not lose them from the record.
gboolean drain(gint fd, GIOCondition, gpointer) {
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    output().kept.append(buffer, static_cast<std::size_t>(n));
    if (::write(output().passed_to, buffer, static_cast<std::size_t>(n)) < 0) break;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void keep_process_output() {
  // Held for the process's life: the web processes started meanwhile write
  // to it as their standard error too, and must never find it closed.
  int ends[2];
  // The copy that dup2 makes does not carry close-on-exec, so child processes get standard error
  // but not the pipe's read end. Without a pipe, standard error stays as it was and nothing is
  // kept.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Saved before dup2 replaces it; a later copy would lead back into the pipe and drain would feed
  // itself.
  output().passed_to = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
  g_unix_fd_add(ends[0], G_IO_IN, drain, nullptr);
}

// Holds only what drain has moved so far, so the main loop must run before fresh output shows up
// here.
const std::string& process_output() { return output().kept; }

// Binding without listening makes the kernel refuse connections, and the open descriptor keeps the
// port taken. The bind asks for port 0, and getsockname then puts the port actually chosen into
// address.
RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no port to refuse on";
    return;
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

void GuardedWindow::open(const std::string& start_url, const GtkMenuBarModel* menu) {
  context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
  webkit_web_context_set_web_extensions_directory(context_.get(), TILLORA_TEST_WEB_PROCESS_FOLDER);
  g_signal_connect(context_.get(), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                     auto* seen = static_cast<DownloadsSeen*>(data);
                     ++seen->started;
                     g_signal_connect_after(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer seen) {
                                              ++static_cast<DownloadsSeen*>(seen)->finished;
                                            }),
                                            seen);
                     // WebKit emits finished after failed as well, so a failed download raises
                     // both counters and finished alone does not mean success.
                     g_signal_connect_after(download, "failed",
                                            G_CALLBACK(+[](WebKitDownload*, GError*, gpointer seen) {
                                              ++static_cast<DownloadsSeen*>(seen)->failed;
                                            }),
                                            seen);
                   }),
                   &downloads_);
  // After the counting, which must see the downloads it cancels at once.
  guard_downloads(context_.get());
  handle_ = std::make_shared<WindowHandle>();
  handle_->label = "main";
  handle_->start_url = start_url;
  handle_->home_origin = web_origin(start_url).value_or("");
  handle_->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(handle_->window, 800, 600);
  handle_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), nullptr));
  // In place before the load starts, so that it covers the first page too.
  guard_web_view(handle_);
  pack_window_content(handle_, menu);
  // Lets TearDown skip a window that is already gone, whose pointer must not be destroyed a second
  // time.
  g_signal_connect(handle_->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<WindowHandle*>(data)->alive = false;
                   }),
                   handle_.get());
  webkit_web_view_load_uri(handle_->view, start_url.c_str());
  gtk_widget_show(GTK_WIDGET(handle_->view));
  gtk_widget_show(GTK_WIDGET(handle_->window));
}

void GuardedWindow::TearDown() {
  if (handle_ && handle_->alive) gtk_widget_destroy(GTK_WIDGET(handle_->window));
}

std::string GuardedWindow::download_path(const std::string& name) {
  return std::string(g_get_home_dir()) + "/Downloads/" + name;
}

std::string GuardedWindow::title() const {
  const char* title = webkit_web_view_get_title(handle_->view);
  return title ? title : "";
}

std::string GuardedWindow::uri() const {
  const char* uri = webkit_web_view_get_uri(handle_->view);
  return uri ? uri : "";
}

// Turns the asynchronous evaluation into a plain call by waiting until the callback fills text.
// The result is converted to a string, so 1 + 1 comes back as "2"; a script that throws gives "no
// answer".
std::string GuardedWindow::run_script(const std::string& script) {
  std::optional<std::string> text;
  webkit_web_view_evaluate_javascript(
      handle_->view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        g_autofree char* string = value ? jsc_value_to_string(value.get()) : nullptr;
        static_cast<std::optional<std::string>*>(data)->emplace(string ? string : "no answer");
      },
      &text);
  EXPECT_TRUE(spin_until([&] { return text.has_value(); })) << "no answer to " << script;
  return text.value_or("");
}

namespace {

// Blocks until the tool ends. argv borrows its strings from arguments and needs the closing null.
// A failed ASSERT returns from this function alone, so the caller carries on.
void run_tool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                           &status, nullptr));
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << arguments.front() << " failed";
}

}  // namespace

void GuardedWindow::press(const char* key) { run_tool({"xdotool", "key", key}); }

void GuardedWindow::tap() {
  GtkWidget* view = GTK_WIDGET(handle_->view);
  GdkWindow* window = gtk_widget_get_window(view);
  ASSERT_NE(window, nullptr);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  GtkAllocation area;
  gtk_widget_get_allocation(view, &area);
  // A view without a GdkWindow of its own reports its parent's, so its offset inside that has to
  // be added. With an origin of 100,50 and an area of 800x570 at 0,30, the click lands at 500,365.
  if (!gtk_widget_get_has_window(view)) {
    x += area.x;
    y += area.y;
  }
  // Through the X server's input, so that the page sees the user's own press; the
  // server takes the move and the click in order.
  run_tool({"xdotool", "mousemove", std::to_string(x + area.width / 2), std::to_string(y + area.height / 2), "click",
            "1"});
}

}  // namespace tillora::platform::gtk::testing
