#pragma once
// The small interface each platform implements. The backend answers queries
// and carries out changes; every decision is taken above it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/geometry.hpp"
#include "platform/menu.hpp"
#include "platform/native_window.hpp"
#include "platform/print_jobs.hpp"
#include "platform/printing.hpp"
#include "platform/web_types.hpp"
#include "platform/window_events.hpp"
#include "platform/window_spec.hpp"

namespace tillora::platform {

struct BackendOptions {
  std::string application_id;
  std::string data_directory;  // cookies, local storage
  // From the command bridge: the schemes it answers, and the name of the
  // script-message handler the page posts to.
  std::vector<UrlScheme> schemes;
  std::string message_handler;
  // Hosts whose TLS certificates a test build trusts unconditionally; empty in a release build.
  std::vector<std::pair<std::string, std::string>> trusted_test_certificates;  // host, PEM path
  // The engine's developer extras and its inspector on the loopback address.
  bool inspect = false;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  const unsigned char* rgba = nullptr;  // width * height * 4 bytes, rows from the top
};

// Receives window events; called on the main thread.
class WindowEventSink {
 public:
  virtual ~WindowEventSink() = default;
  virtual void on_window_event(const std::string& label, const WindowEvent& event) = 0;
  // The connection to the display is gone: no window may be asked or changed
  // any more, and the process ends as soon as this returns.
  virtual void on_display_lost() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Brings up the toolkit and the web engine. Fails when there is no display.
  virtual Result<void> init(const BackendOptions& options, WebEventSink& web,
                            WindowEventSink& windows) = 0;

  // Thread-safe. Queues fn on the main loop; false when the loop cannot take it.
  virtual bool post(std::function<void()> fn) = 0;
  // Runs the loop on the calling thread; on_ready runs once it is running.
  virtual void run(std::function<void()> on_ready) = 0;
  // Also what a stop from the system (SIGTERM, SIGINT, SIGHUP) does, once
  // the loop runs.
  virtual void quit() = 0;
  // After the loop has ended, before the exit work: lets what must not be cut
  // short (a receipt still being sent to the printer) finish, within a bound.
  virtual void finish_pending_work() {}

  virtual void set_default_icon(const WindowIcon& icon) = 0;
  // Makes `menu` the application's menu bar, once, before the loop runs.
  // Windows created afterwards carry it the way the desktop shows menus.
  virtual Result<void> install_menu(const MenuBar& menu) = 0;
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec) = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;

  // Any thread, and not the main one: a print system that does not answer
  // holds the caller for about a second. Several reads may run at once.
  virtual PrinterState printer_state() = 0;
  // The print system jobs go to; lives as long as the backend.
  virtual PrintJobs& print_jobs() = 0;
};

}  // namespace tillora::platform
