#include "platform/gtk/load_failure.hpp"

#include <cstdio>
#include <string>

#include "platform/gtk/frame_blocking.hpp"
#include "platform/restart_backoff.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform::gtk {
namespace {

constexpr const char* kRetryKey = "tillora-load-retry";
// Not the hosted origin, so the notice gets neither the page scripts nor the
// bridge, and loads nothing from anywhere.
constexpr const char* kNoticeUri = "about:blank";

constexpr const char* kNotice = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tillora</title>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<style>
  body { font: 20px sans-serif; color: #222; background: #fff; margin: 0; display: flex;
         align-items: center; justify-content: center; height: 100vh; text-align: center; }
  p { max-width: 36em; margin: 0.5em; }
</style></head>
<body><main>
<p><strong>The till cannot reach the Tillora application right now.</strong></p>
<p>It keeps trying again by itself and shows the application as soon as it answers.
Check the network connection if this lasts.</p>
</main></body></html>)";

struct LoadRetry {
  std::weak_ptr<WindowHandle> handle;
  RestartBackoff backoff;
  guint timer = 0;
  bool notice_pending = false;

  ~LoadRetry() {
    if (timer) g_source_remove(timer);
  }
};

LoadRetry* retry_of(WebKitWebView* view) { return static_cast<LoadRetry*>(g_object_get_data(G_OBJECT(view), kRetryKey)); }

// Failures the shell caused itself: a navigation or download it refused, a
// load replaced by the next one.
bool refused_or_replaced(GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE);
}

gboolean load_again(gpointer data) {
  auto* retry = static_cast<LoadRetry*>(data);
  retry->timer = 0;
  if (auto handle = retry->handle.lock(); handle && handle->alive)
    webkit_web_view_load_uri(handle->view, handle->start_url.c_str());
  return G_SOURCE_REMOVE;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer) {
  auto* retry = retry_of(view);
  auto handle = retry ? retry->handle.lock() : nullptr;
  if (!handle || !handle->alive || !failing_uri || refused_or_replaced(error)) return FALSE;
  // Another origin's page failing is that page's business.
  if (web_origin(failing_uri) != handle->home_origin) return FALSE;
  if (retry->timer) return TRUE;
  // A page of the hosted origin that fails at every load may be sent there by
  // a frame of another origin; the try after a few is made without them.
  note_failed_load(view);
  const auto delay = retry->backoff.next(RestartBackoff::Clock::now());
  char line[512];
  std::snprintf(line, sizeof line,
                "Tillora: the hosted application cannot be reached (%s); trying again in %.1f s\n",
                error && error->message ? error->message : "no reason given", delay.count() / 1000.0);
  std::fputs(line, stderr);
  retry->notice_pending = true;
  webkit_web_view_load_alternate_html(view, kNotice, kNoticeUri, nullptr);
  retry->timer = g_timeout_add(static_cast<guint>(delay.count()), load_again, retry);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto* retry = retry_of(view)) retry->notice_pending = false;
}

}  // namespace

void retry_failed_loads(const std::shared_ptr<WindowHandle>& handle) {
  auto* retry = new LoadRetry{handle};
  g_object_set_data_full(G_OBJECT(handle->view), kRetryKey, retry, [](gpointer r) { delete static_cast<LoadRetry*>(r); });
  g_signal_connect(handle->view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(handle->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

bool is_load_failure_notice(WebKitWebView* view, const char* uri) {
  auto* retry = retry_of(view);
  return retry && retry->notice_pending && uri && std::string(uri) == kNoticeUri;
}

}  // namespace tillora::platform::gtk
