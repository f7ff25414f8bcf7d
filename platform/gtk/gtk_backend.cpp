/*
 * Runs the application's windows, web views and main loop on GTK and WebKitGTK. init comes first:
 * it opens the display, settles how to render and makes the web context that create_window gives
 * to its views. run then blocks until quit ends the loop, and finish_pending_work waits a bounded
 * time for prints in flight. GTK signals arrive with a SignalData that shares the window's handle,
 * and go on to the application's window and web sinks. handles_ holds the windows by label from
 * the end of create_window until window_destroyed, which also clears the `alive` flag that script
 * messages and configures check.
 */
#include "platform/gtk/gtk_backend.hpp"

#include <glib-unix.h>

#include <csignal>
#include <string>
#include <cstdlib>
#include <iterator>

#include "platform/gtk/compositing.hpp"
#include "platform/gtk/display_attempt.hpp"
#include "platform/gtk/display_loss.hpp"
#include "platform/gtk/frame_blocking.hpp"
#include "platform/gtk/frame_reports.hpp"
#include "platform/gtk/gtk_geometry.hpp"
#include "platform/gtk/download_saving.hpp"
#include "platform/gtk/inspector.hpp"
#include "platform/gtk/kiosk_rules.hpp"
#include "platform/gtk/page_log.hpp"
#include "platform/gtk/print_queue.hpp"
#include "platform/gtk/print_view.hpp"
#include "platform/gtk/scheme_requests.hpp"
#include "platform/gtk/web_view_guards.hpp"
#include "platform/gtk/window_behaviour.hpp"
#include "platform/gtk/window_presence.hpp"
#include "platform/gtk/window_process_gl.hpp"
#include "platform/gtk/window_setup.hpp"
#include "platform/log/log.hpp"
#include "platform/startup_trace.hpp"
#include "platform/web_origin.hpp"
#include "printing/cups_printers.hpp"

namespace tillora::platform::gtk {
namespace {

constexpr const char* kLabelKey = "tillora-label";

// A receipt normally reaches the print system well within a second; a print
// system that does not answer may hold the exit no longer than this.
constexpr gint64 kPrintDrainBoundUs = 5 * G_USEC_PER_SEC;

void run_posted(gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

// Removing the source makes GLib call destroy_posted, which frees the function; freeing it here as
// well would free it twice.
gboolean run_posted_once(gpointer data) {
  run_posted(data);
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean quit_on_signal(gpointer backend) {
  static_cast<GtkBackend*>(backend)->quit();
  // Keeps the source installed, so the ids in stop_signals_ stay valid for the destructor to
  // remove.
  return G_SOURCE_CONTINUE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  const char* scheme = webkit_uri_scheme_request_get_scheme(request);
  static_cast<GtkBackend*>(self)->scheme_request(request, scheme ? scheme : "");
}

// One is allocated for each connection and freed with its closure, so the handle lives at least as
// long as a signal can still deliver it.
struct SignalData {
  GtkBackend* backend;
  std::shared_ptr<WindowHandle> handle;
};

void free_signal_data(gpointer data, GClosure*) { delete static_cast<SignalData*>(data); }

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  d->backend->script_message(*d->handle, result);
}

// Holds a reference to the window, so the pointer stays valid until the timer is done even if
// something else destroys the window meanwhile.
struct ClosingWindow {
  GObjectPtr<GtkWidget> window;
  gint64 deadline;
};

gboolean close_when_printed(gpointer data) {
  auto* closing = static_cast<ClosingWindow*>(data);
  // Asked every 20 ms: waits on while a print is in flight and the deadline has not passed, so the
  // window goes at the first of the two.
  if (prints_in_flight() > 0 && g_get_monotonic_time() < closing->deadline) return G_SOURCE_CONTINUE;
  // Destroying a widget directly emits no delete-event, so on_delete is not run a second time.
  gtk_widget_destroy(closing->window.get());
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  // TRUE stops GTK from destroying the window; the application is not told of a refused close.
  if (d->handle->refuse_close) return TRUE;
  // Sent before the prints are counted, so a receipt the application starts on this event can
  // still hold the window open.
  d->backend->window_event(*d->handle, WindowEvent{WindowEventKind::close_requested});
  // FALSE lets GTK go on to destroy the window, which leads to on_destroy.
  if (prints_in_flight() == 0) return FALSE;
  // The view renders the receipt it is printing: destroyed now, the job
  // would never reach the print system. The window goes once it has.
  auto* closing = new ClosingWindow{GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref(window))),
                                    g_get_monotonic_time() + kPrintDrainBoundUs};
  g_timeout_add_full(G_PRIORITY_DEFAULT, 20, close_when_printed, closing,
                     [](gpointer c) { delete static_cast<ClosingWindow*>(c); });
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  d->backend->window_destroyed(d->handle);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  d->backend->window_configured(d->handle);
  return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  // From here on window_configured reports moves and sizes.
  static_cast<SignalData*>(data)->handle->managed = true;
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  WindowEvent e{WindowEventKind::focus_changed};
  // Serves both focus-in-event and focus-out-event; the event itself tells which one it was.
  e.focused = event->in != 0;
  d->backend->window_event(*d->handle, e);
  return FALSE;
}

// G_CALLBACK erases the handler's type, so the compiler does not check it against the signal: the
// parameters must match what the signal sends, with the gpointer data last.
template <typename Handler>
void connect(gpointer instance, const char* signal, Handler handler, GtkBackend* backend,
             std::shared_ptr<WindowHandle> handle) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new SignalData{backend, std::move(handle)},
                        free_signal_data, GConnectFlags{});
}

#ifdef TILLORA_TEST_HOOKS
void trace_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // Indexed by WebKitLoadEvent, so the order must follow that enum, from started at 0 to finished
  // at 3.
  static constexpr const char* kSteps[] = {"load started", "load redirected", "load committed", "load finished"};
  if (auto step = static_cast<std::size_t>(event); step < std::size(kSteps)) trace_startup(kSteps[step]);
}
#endif

}  // namespace

GtkBackend::~GtkBackend() {
  // The signal sources hold a bare pointer to this backend and must not outlive it.
  for (guint source : stop_signals_) g_source_remove(source);
}

Result<void> GtkBackend::init(const BackendOptions& options, WebEventSink& web, WindowEventSink& windows) {
  options_ = options;
  // Both sinks are kept by address, so they must outlive the backend's use of them; the display
  // watch below already needs windows_ set.
  web_ = &web;
  windows_ = &windows;
  // Before anything of the engine's starts: its first object reads the setting.
  prepare_inspector(options.inspect);
  if (!gtk_init_check(nullptr, nullptr))
    return fail("cannot open the display: " + describe_display_attempt([](const char* name) { return std::getenv(name); }));
  // GL compositing on a software rasterizer costs about 100 ms of start-up and
  // 70 MiB of web-process memory for nothing, on X11 and Wayland alike.
  // Creating the web context otherwise spends that time bringing up EGL only
  // to find out that buffer sharing gains nothing here. A setting the user
  // made stands.
  trace_startup("toolkit started");
  watch_display_loss(gdk_display_get_default(), [this] { windows_->on_display_lost(); });
  const RenderFacts rendering = probe_rendering(gdk_display_get_default());
  software_rendering_ = renders_in_software(rendering);
  if (software_rendering_) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // A probe that made a context has loaded the driver already.
  if (software_rendering_ && !rendering.gl_renderer) leave_gl_drivers_unloaded();

  std::string data = options.data_directory + "/webkit";
  std::string cache = options.data_directory + "/cache";
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // WebKit keeps cookies in memory unless it is given a file, so without this they would be gone
  // at the next start.
  std::string cookies = options.data_directory + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
  trace_startup("web context created");
  // Attached to the context before any view exists, so no download can start ahead of the handler.
  guard_downloads(context_.get());
  load_frame_reporter(context_.get());

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  for (const auto& scheme : options.schemes) {
    // The backend is passed as a bare pointer with no destroy function, so it must still exist
    // whenever a request arrives.
    webkit_web_context_register_uri_scheme(context_.get(), scheme.name.c_str(), on_scheme_request, this, nullptr);
    if (scheme.secure) webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    if (scheme.cors_enabled) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
  }

#ifdef TILLORA_TEST_HOOKS
  // A test build may trust one self-signed certificate for one host:
  // TILLORA_TEST_TRUSTED_CERT=<host>:<pem file>. Release builds lack this.
  if (const char* trusted = std::getenv("TILLORA_TEST_TRUSTED_CERT"); trusted && *trusted) {
    std::string spec(trusted);
    // Splits at the first colon: shop:/tmp/a.pem gives the host shop and the file /tmp/a.pem. A
    // value without a colon, or a file that does not load, is passed over.
    auto colon = spec.find(':');
    if (colon != std::string::npos) {
      GError* raw_error = nullptr;
      GTlsCertificate* cert = g_tls_certificate_new_from_file(spec.substr(colon + 1).c_str(), &raw_error);
      g_autoptr(GError) error = raw_error;
      if (cert) {
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), cert, spec.substr(0, colon).c_str());
        g_object_unref(cert);
      }
    }
  }
#endif
  return {};
}

bool GtkBackend::post(std::function<void()> fn) {
  // Idle sources usually run at a lower priority, after redraws; the default priority puts posted
  // work level with window events. GLib allows this call from any thread, and the function runs on
  // the thread that runs the main context. Work posted before the loop starts waits for it.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_once, new std::function<void()>(std::move(fn)), destroy_posted);
  return true;
}

void GtkBackend::run(std::function<void()> on_ready) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // Shutdown, a service stop, log-out and Ctrl+C end the shell as Quit does.
  // The handlers stay for the rest of the run: a second signal during the
  // exit work finds the loop gone and changes nothing.
  if (stop_signals_.empty())
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
      stop_signals_.push_back(g_unix_signal_add(signal, quit_on_signal, this));
  // Posted rather than called, so that it runs inside the loop: a quit from within it then ends
  // the loop, whereas one made before g_main_loop_run would be lost.
  post(std::move(on_ready));
  g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
}

void GtkBackend::quit() {
  // Without a loop, before run or after it has returned, this does nothing.
  if (loop_) g_main_loop_quit(loop_);
}

// Turns the main context by hand, as printing needs its sources dispatched to make progress. Other
// due sources run here too, posted functions among them.
void GtkBackend::finish_pending_work() {
  // The monotonic clock keeps the bound the same when the system time is changed during the wait.
  const gint64 deadline = g_get_monotonic_time() + kPrintDrainBoundUs;
  // Wakes the blocking iteration below, so the bound holds with nothing else due.
  const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (prints_in_flight() > 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  // The tick repeats until it is removed, so it has to go once the wait is over.
  g_source_remove(tick);
  if (prints_in_flight() > 0)
    log::process_log().write(log::Level::warning, "print",
                             "exiting with " + std::to_string(prints_in_flight()) + " print(s) unfinished after " +
                                 std::to_string(kPrintDrainBoundUs / G_USEC_PER_SEC) + " s");
}

void GtkBackend::set_default_icon(const WindowIcon& icon) {
  if (!icon.rgba || icon.width <= 0 || icon.height <= 0) return;
  // The cast comes first so that the product is worked out in gsize and not in int. A 64 by 64
  // icon takes 16384 bytes, in rows of 256, and `rgba` must hold that many. The bytes are copied,
  // so the caller's pixels need not outlast this call.
  GBytes* bytes = g_bytes_new(icon.rgba, static_cast<gsize>(icon.width) * icon.height * 4);
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  // The pixbuf keeps its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf.get());
}

Result<void> GtkBackend::install_menu(const MenuBar& menu) {
  // The menu bar can be set once. Windows get it when create_window packs them, so one made before
  // this call has none.
  if (menu_) return fail("a menu bar is already installed");
  auto translated = GtkMenuBarModel::translate(menu, [this] { quit(); });
  if (!translated) return fail(translated.error());
  menu_ = std::move(*translated);
  return {};
}

// What the window manager and the user do to the window reaches the application as its events.
void GtkBackend::connect_window_events(const std::shared_ptr<WindowHandle>& handle) {
  GtkWindow* window = handle->window;
  connect(window, "delete-event", on_delete, this, handle);
  connect(window, "destroy", on_destroy, this, handle);
  connect(window, "configure-event", on_configure, this, handle);
  connect(window, "map-event", on_map, this, handle);
  connect(window, "focus-in-event", on_focus, this, handle);
  connect(window, "focus-out-event", on_focus, this, handle);
}

Result<std::unique_ptr<NativeWindow>> GtkBackend::create_window(const WindowSpec& spec) {
  // The label is the key in handles_ and the name events are reported under, so two open windows
  // cannot share one.
  if (handles_.contains(spec.label)) return fail("a window labelled '" + spec.label + "' already exists");
  // Checked before any widget is made, so a refused address leaves nothing to undo.
  auto home = web_origin(spec.url);
  if (!home) return fail("the window's address " + spec.url + " is not an http or https page");
  auto handle = std::make_shared<WindowHandle>();
  handle->label = spec.label;
  handle->start_url = spec.url;
  handle->home_origin = std::move(*home);
  handle->drag_drop = spec.drag_drop;

  auto* window = new_top_level(spec, handle->center_on_frame);
  trace_startup("top-level window made");
  handle->window = window;
  const GdkRGBA background = apply_background(window, spec);

  auto content = new_content_manager(spec);
  if (!options_.message_handler.empty()) {
    // The signal's detail is the handler's name: a handler called shell gives
    // script-message-received::shell. Connecting before registering means no message can arrive
    // unheard in between.
    std::string signal = "script-message-received::" + options_.message_handler;
    connect(content.get(), signal.c_str(), on_script_message, this, handle);
    webkit_user_content_manager_register_script_message_handler(content.get(), options_.message_handler.c_str());
  }
  auto settings = new_view_settings(options_.inspect, software_rendering_);

  // The context and the content manager can be set at construction but not later, so they are
  // passed here.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                            content.get(), "settings", settings.get(), nullptr));
  handle->view = view;
  trace_startup("web view made");
  // The view owns this copy of the label; label_of reads it back when a scheme request names
  // nothing but its view.
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(spec.label.c_str()), g_free);
  webkit_web_view_set_background_color(view, &background);
  prepare_view_for_printing(view);
  guard_web_view(handle);
  log_page_messages(view);
  // Reads the handle's view and home origin, so both must be filled in by now.
  block_frames_on_crash_loops(handle, options_.data_directory + "/content-filters");
  pack_window_content(handle, menu_.get());
  apply_content_size_limits(*handle, spec.size, spec.min_size, spec.max_size);
  apply_zoom_keys(window, view, spec);
  apply_kiosk_rules(*handle, spec);
  trace_startup("window content packed");

  // Connected before the window is shown, or the map-event that sets `managed` could be missed and
  // moves would go unreported.
  connect_window_events(handle);

#ifdef TILLORA_TEST_HOOKS
  g_signal_connect(view, "load-changed", G_CALLBACK(trace_load), nullptr);
#endif
  webkit_web_view_load_uri(view, spec.url.c_str());
  trace_startup("load requested");
  gtk_widget_show(GTK_WIDGET(view));
  // Asked for before the window is shown, so it first appears in this state instead of changing
  // size on screen.
  if (spec.maximized) gtk_window_maximize(window);
  if (spec.fullscreen) gtk_window_fullscreen(window);
  if (spec.visible) {
    gtk_widget_show(GTK_WIDGET(window));
  } else {
    // Gives a hidden window its native window without showing it. The view is already marked as
    // shown, so showing the top level later is enough.
    gtk_widget_realize(GTK_WIDGET(window));
  }
  // Recorded once the window is complete; the object returned below shares this same handle.
  handles_[spec.label] = handle;
  trace_startup("window created");
  return std::make_unique<GtkNativeWindow>(handle);
}

Result<std::vector<Monitor>> GtkBackend::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  std::vector<Monitor> list;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // GDK gives geometry in scaled units, so it is multiplied back to device pixels: 1920 by 1080
    // at x 1920 with scale 2 becomes 3840 by 2160 at x 3840. A monitor without a model gets an
    // empty name.
    list.push_back(Monitor{model ? model : "", {geometry.x * scale, geometry.y * scale},
                           {static_cast<std::uint32_t>(geometry.width * scale),
                            static_cast<std::uint32_t>(geometry.height * scale)},
                           static_cast<double>(scale)});
  }
  return list;
}

PrinterState GtkBackend::printer_state() { return printing::read_printer_state(); }

std::string GtkBackend::label_of(WebKitWebView* view) const {
  // A request without a view, or a view without a label, yields an empty label.
  if (!view) return {};
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label ? label : "";
}

void GtkBackend::scheme_request(WebKitURISchemeRequest* request, const std::string& scheme) {
  auto label = label_of(webkit_uri_scheme_request_get_web_view(request));
  // The scheme is captured by value, so the callback does not depend on the caller's string still
  // being there.
  read_scheme_request(request, std::move(label), [this](std::function<void()> fn) { return post(std::move(fn)); },
                      [this, scheme](SchemeRequest converted, SchemeResponder respond) {
                        web_->on_scheme_request(scheme, std::move(converted), std::move(respond));
                      });
}

void GtkBackend::script_message(WindowHandle& handle, WebKitJavascriptResult* result) {
  // Each web view has a content manager of its own, connected with its window.
  if (!handle.alive) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A posted string goes on as it is, without quotes; other values become JSON, so an object with
  // a set to 1 arrives as {"a":1}. A value with no JSON form, such as undefined, gives null and is
  // passed on as empty text.
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  // The engine does not say which frame posted; the bridge judges the call by
  // the committed top page instead.
  web_->on_script_message(handle.label, text ? text : "", ScriptMessageSender{});
}

void GtkBackend::window_event(WindowHandle& handle, const WindowEvent& event) {
  windows_->on_window_event(handle.label, event);
}

// Centres the window with its frame included. window_configured calls this again on later
// configures for as long as center_on_frame is set, so the early returns that leave the flag alone
// mean a further try.
void GtkBackend::center_frame(WindowHandle& handle) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(handle.window));
  if (!gdk) return;
  if (!gtk_window_get_decorated(handle.window)) {
    handle.center_on_frame = false;  // no frame: the toolkit's centring is exact
    return;
  }
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  int width = 0, height = 0;
  gtk_window_get_size(handle.window, &width, &height);
  // Until the window manager has framed the window its extents are its own
  // size, or nothing at all.
  if (frame.width <= width || frame.height <= height) return;
  // Cleared before the move, since the move brings a configure of its own; with the flag still set
  // the window would be centred again and could not be dragged away.
  handle.center_on_frame = false;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // The monitor's own offset is added, so this holds on a second monitor too. A frame of 820 by
  // 640 on 1920 by 1080 at 0, 0 goes to 550, 220.
  gtk_window_move(handle.window, area.x + (area.width - frame.width) / 2, area.y + (area.height - frame.height) / 2);
}

void GtkBackend::window_configured(const std::shared_ptr<WindowHandle>& shared) {
  WindowHandle& handle = *shared;
  if (!handle.alive) return;
  // Comes before the `managed` check, so centring can happen ahead of the map-event.
  if (handle.center_on_frame) center_frame(handle);
  // Before the window manager has mapped the window its configures only
  // settle the first placement, some at positions it never takes.
  if (!handle.managed) return;
  GtkNativeWindow window(shared);
  // A configure may change the position, the size, both or neither, so each is compared with the
  // value last reported and sent when it differs.
  if (auto position = window.outer_position(); position && *position != handle.last_position) {
    // Stored before the event goes out, so a configure caused by its handler does not report the
    // same position again.
    handle.last_position = *position;
    WindowEvent moved{WindowEventKind::moved};
    moved.position = *position;
    window_event(handle, moved);
  }
  if (auto size = window.content_size(); size && *size != handle.last_size) {
    handle.last_size = *size;
    WindowEvent resized{WindowEventKind::resized};
    resized.size = *size;
    window_event(handle, resized);
  }
}

// Taken by value, so the handle survives losing its entry in handles_. After the erase the label
// is free for a new window, even though the destroyed event is still waiting in the loop.
void GtkBackend::window_destroyed(std::shared_ptr<WindowHandle> handle) {
  handle->alive = false;
  handles_.erase(handle->label);
  // Delivered from the loop, not from inside GTK's destroy emission, so the
  // application may drop its window object while handling it.
  post([this, label = handle->label] { windows_->on_window_event(label, WindowEvent{WindowEventKind::destroyed}); });
}

}  // namespace tillora::platform::gtk
