/*
 * Declares the backend that runs the application on GTK and WebKitGTK, overriding the calls for
 * start-up, the event loop, windows, monitors and printing. A second group of public methods takes
 * in toolkit signals, most of them with the handle of the window concerned. Window handles, the
 * menu model and the print jobs are kept in this one object.
 */
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_menu_bar.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "printing/cups_jobs.hpp"

namespace tillora::platform::gtk {

class GtkBackend final : public Backend {
 public:
  GtkBackend() = default;
  ~GtkBackend() override;

  Result<void> init(const BackendOptions& options, WebEventSink& web, WindowEventSink& windows) override;
  bool post(std::function<void()> fn) override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  void finish_pending_work() override;
  void set_default_icon(const WindowIcon& icon) override;
  Result<void> install_menu(const MenuBar& menu) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec) override;
  Result<std::vector<Monitor>> monitors() override;
  PrinterState printer_state() override;
  // The reference points into this object, so it must not be used after the backend is gone.
  PrintJobs& print_jobs() override { return jobs_; }

  // Signal plumbing; main thread.
  void scheme_request(WebKitURISchemeRequest* request, const std::string& scheme);
  void script_message(WindowHandle& handle, WebKitJavascriptResult* result);
  void window_event(WindowHandle& handle, const WindowEvent& event);
  void window_configured(const std::shared_ptr<WindowHandle>& handle);
  void window_destroyed(std::shared_ptr<WindowHandle> handle);

 private:
  void connect_window_events(const std::shared_ptr<WindowHandle>& handle);
  std::string label_of(WebKitWebView* view) const;
  void center_frame(WindowHandle& handle);

  BackendOptions options_;
  WebEventSink* web_ = nullptr;
  WindowEventSink* windows_ = nullptr;
  GObjectPtr<WebKitWebContext> context_;
  bool software_rendering_ = false;
  // Ownership is shared: menu items built for a window hold its handle too, so erasing an entry
  // need not free it.
  std::map<std::string, std::shared_ptr<WindowHandle>> handles_;
  GMainLoop* loop_ = nullptr;
  // The sources that turn SIGTERM, SIGINT and SIGHUP into quit().
  std::vector<guint> stop_signals_;
  // Menu items keep a plain pointer to this model, so it may not be replaced or freed while a
  // window with its bar can still activate one.
  std::unique_ptr<GtkMenuBarModel> menu_;
  printing::CupsPrintJobs jobs_;
};

}  // namespace tillora::platform::gtk
