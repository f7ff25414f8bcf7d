/*
 * Counts failures of the hosted page and, when the guard's verdict asks for it, puts a content
 * filter on the view that blocks frames of other origins. Each view carries its own FrameBlocking
 * as object data, and the signal handlers, the timer and the compile callback find it there or
 * through a weak pointer. Two things must come together before the filter is added, the guard's
 * block and the compiled filter, and they may come in either order. A timer takes the filter off
 * again once the guard says the block is over.
 */
#include "platform/gtk/frame_blocking.hpp"

#include <algorithm>
#include <string>

#include "platform/crash_loop_guard.hpp"
#include "platform/frame_block_rules.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/log/log.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform::gtk {
namespace {

constexpr const char* kBlockingKey = "tillora-frame-blocking";
constexpr const char* kFilterName = "foreign-frames";

struct FilterUnref {
  void operator()(WebKitUserContentFilter* filter) const { webkit_user_content_filter_unref(filter); }
};

struct FrameBlocking {
  WebKitWebView* view;
  std::string home_origin;
  CrashLoopGuard guard;
  std::unique_ptr<WebKitUserContentFilter, FilterUnref> filter;
  bool applied = false;
  // The pending timer's source id, or 0 when none is pending; schedule_lift relies on this to keep
  // to one timer.
  guint lift_timer = 0;

  ~FrameBlocking() {
    if (lift_timer) g_source_remove(lift_timer);
  }

  WebKitUserContentManager* content() const { return webkit_web_view_get_user_content_manager(view); }

  // The filter may still be compiling when the block starts; it is put in
  // place as it arrives.
  void apply() {
    // Both failed and on_compiled call this; whichever comes last finds all the conditions met and
    // adds the filter, and further calls change nothing.
    if (applied || !filter || !guard.blocking()) return;
    webkit_user_content_manager_add_filter(content(), filter.get());
    applied = true;
  }

  void lift() {
    if (!applied) return;
    webkit_user_content_manager_remove_filter(content(), filter.get());
    applied = false;
  }

  void schedule_lift();
  void failed();
};

using Shared = std::shared_ptr<FrameBlocking>;

void log_line(log::Level level, const std::string& line) { log::process_log().write(level, "frames", line); }

Shared* shared_of(WebKitWebView* view) { return static_cast<Shared*>(g_object_get_data(G_OBJECT(view), kBlockingKey)); }

using Weak = std::weak_ptr<FrameBlocking>;

gboolean on_lift_timer(gpointer data) {
  auto shared = static_cast<Weak*>(data)->lock();
  if (!shared) return G_SOURCE_REMOVE;
  auto& blocking = *shared;
  // Cleared first: GLib drops this source on return, and schedule_lift below would do nothing
  // while an id is still set.
  blocking.lift_timer = 0;
  if (blocking.guard.lift_due(CrashLoopGuard::Clock::now())) {
    blocking.lift();
    log_line(log::Level::notice, "frames of other origins are allowed again: the hosted page has not failed for five minutes");
  } else {
    // Not due yet, so a new timer is set for the time the guard gives now.
    blocking.schedule_lift();
  }
  return G_SOURCE_REMOVE;
}

void FrameBlocking::schedule_lift() {
  const auto at = guard.lifts_at();
  if (!at || lift_timer) return;
  // The cast drops the fraction, which would fire the timer early, so a second is added: 299.4 s
  // left gives 300. A time already past, such as -3.2 s, gives -2, which the maximum below raises
  // to 1.
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(*at - CrashLoopGuard::Clock::now()).count() + 1;
  auto* self = shared_of(view);
  if (!self) return;
  // The timer holds a weak pointer, so waiting does not keep the state of a closed view alive;
  // GLib calls the deleter when the source goes.
  lift_timer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(wait, 1)),
                                          on_lift_timer, new Weak(*self),
                                          [](gpointer data) { delete static_cast<Weak*>(data); });
}

void FrameBlocking::failed() {
  if (guard.failed(CrashLoopGuard::Clock::now()) != CrashLoopGuard::Verdict::block_frames) return;
  log_line(log::Level::warning, "the hosted page failed three times within a minute; it is loaded again with frames of other origins "
           "blocked");
  apply();
  // Scheduled even if the filter is still compiling, because the block itself has already begun.
  schedule_lift();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  if (auto* blocking = shared_of(view)) (*blocking)->failed();
}

// The failed-load notice is no hosted page: a failure after it is one more of
// the same outage.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* blocking = shared_of(view);
  const char* uri = webkit_web_view_get_uri(view);
  if (blocking && uri && web_origin(uri) == (*blocking)->home_origin) (*blocking)->guard.page_shown();
}

struct Compiling {
  Weak blocking;
};

void on_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  // Takes over the data passed to the save call, so it is freed on each way out.
  std::unique_ptr<Compiling> compiling(static_cast<Compiling*>(data));
  GError* raw_error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw_error);
  g_autoptr(GError) error = raw_error;
  if (!filter) {
    log_line(log::Level::error, std::string("the filter that blocks frames of other origins could not be made: ") +
                                    (error && error->message ? error->message : "no reason given"));
    return;
  }
  auto blocking = compiling->blocking.lock();
  if (!blocking) {
    // The finish call handed over a reference; with the view's state gone nobody else would
    // release it.
    webkit_user_content_filter_unref(filter);
    return;
  }
  blocking->filter.reset(filter);
  blocking->apply();
}

}  // namespace

void block_frames_on_crash_loops(const std::shared_ptr<WindowHandle>& handle, const std::string& store_directory) {
  auto blocking = std::make_shared<FrameBlocking>();
  blocking->view = handle->view;
  blocking->home_origin = handle->home_origin;
  // The view owns this share, so the state normally goes while the view is being finalized. The
  // destructor must therefore not use `view`.
  g_object_set_data_full(G_OBJECT(handle->view), kBlockingKey, new Shared(blocking),
                         [](gpointer data) { delete static_cast<Shared*>(data); });
  g_signal_connect(handle->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(handle->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(store_directory.c_str()));
  const auto rules = foreign_frame_block_rules(handle->home_origin);
  // g_bytes_new copies the rules, so `rules` may go out of scope while the filter is still
  // compiling.
  g_autoptr(GBytes) source = g_bytes_new(rules.data(), rules.size());
  webkit_user_content_filter_store_save(store.get(), kFilterName, source, nullptr, on_compiled,
                                        new Compiling{blocking});
}

void note_failed_load(WebKitWebView* view) {
  if (auto* blocking = shared_of(view)) (*blocking)->failed();
}

}  // namespace tillora::platform::gtk
