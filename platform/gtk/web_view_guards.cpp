#include "platform/gtk/web_view_guards.hpp"

#include <libsoup/soup.h>

#include <string>

#include "platform/gtk/download_saving.hpp"
#include "platform/gtk/frame_reports.hpp"
#include "platform/gtk/load_failure.hpp"
#include "platform/gtk/log_origin.hpp"
#include "platform/log/log.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform::gtk {
namespace {

void log_line(log::Level level, const std::string& line) { log::process_log().write(level, "navigation", line); }

struct Guarded {
  std::weak_ptr<WindowHandle> handle;
};

void free_guarded(gpointer data, GClosure*) { delete static_cast<Guarded*>(data); }

template <typename Handler>
void connect(gpointer instance, const char* signal, Handler handler, const std::shared_ptr<WindowHandle>& handle) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new Guarded{handle}, free_guarded, GConnectFlags{});
}

std::shared_ptr<WindowHandle> live(gpointer data) {
  auto handle = static_cast<Guarded*>(data)->handle.lock();
  return handle && handle->alive ? handle : nullptr;
}

NavigationKind kind_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationKind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationKind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationKind::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationKind::form_resubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return NavigationKind::other;
}

// The page that started the request, as the engine sends it on; a redirect
// keeps the first request's.
std::string referrer_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referrer ? referrer : "";
}

// Navigation actions are asked for every frame alike, so the main-frame rules
// wait for the response, which names its frame; what the action carries is
// weighed now, while the frames are as they were when it started.
gboolean on_navigation_action(WindowHandle& handle, WebKitPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || is_local_url(uri)) {
    log_line(log::Level::warning, "refused to open " + origin_for_log(uri));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A redirect keeps the gesture and the referrer of the navigation it belongs to.
  const NavigationRequest asked{uri, kind_of(action), webkit_navigation_action_is_user_gesture(action) != FALSE,
                                referrer_of(request)};
  handle.downloads->navigation_asked(asked, handle.top_frame->asked_by_top(asked, handle.committed_url));
  handle.top_frame->navigation_asked(asked, handle.committed_url);
  return FALSE;
}

gboolean on_response(WindowHandle& handle, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
  if (is_download_response(response_decision)) {
    decide_download_response(handle, response_decision);
    return TRUE;
  }
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  if (is_load_failure_notice(handle.view, uri)) return FALSE;
  switch (handle.top_frame->judge_top_response(uri ? uri : "", handle.committed_url)) {
    case TopNavigation::allowed:
      return FALSE;
    case TopNavigation::refused_scheme:
      log_line(log::Level::warning, "refused to show " + origin_for_log(uri) + " in the window");
      break;
    case TopNavigation::refused_not_asked:
      log_line(log::Level::warning, "refused a navigation to " + origin_for_log(uri) + " that the top page did not ask for");
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto handle = live(data);
  if (!handle) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return on_navigation_action(*handle, decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return on_response(*handle, decision);
  }
  return FALSE;
}

// The shell has one window; a page asking for another gets none.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto handle = live(data);
  if (!handle || event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  handle->committed_url = uri ? uri : "";
  handle->top_frame->top_committed();
}

// The view's URL also changes within a page (history.pushState, fragments),
// which keeps the origin; a change of origin is a page still loading.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto handle = live(data);
  if (!handle) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return;
  const auto now = web_origin(uri);
  if (now && now == web_origin(handle->committed_url)) handle->committed_url = uri;
}

const char* ending_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended";
  }
  return "ended";
}

gboolean reload_start_page(gpointer data) {
  if (auto handle = static_cast<Guarded*>(data)->handle.lock(); handle && handle->alive)
    webkit_web_view_load_uri(handle->view, handle->start_url.c_str());
  return G_SOURCE_REMOVE;
}

void destroy_guarded(gpointer data) { delete static_cast<Guarded*>(data); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto handle = live(data);
  if (!handle) return;
  handle->committed_url.clear();
  handle->top_frame->start_over();
  handle->downloads->start_over();
  const auto delay = handle->restarts.next(RestartBackoff::Clock::now());
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", delay.count() / 1000.0);
  log::process_log().write(log::Level::error, "content process",
                           std::string("the page's content process ") + ending_reason(reason) +
                               "; loading the page again in " + seconds + " s");
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), reload_start_page, new Guarded{handle},
                     destroy_guarded);
}

// Drags from outside the view (files, links from other programs) are the
// window's: it takes them as its own drop and does nothing with them, so the
// page never sees them and the view never opens what they carry. The page's
// own drags stay the page's.
bool from_outside(WebKitWebView* view, GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) != GTK_WIDGET(view);
}

gboolean on_drag_motion(WebKitWebView* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(view, context)) return FALSE;
  gdk_drag_status(context, gdk_drag_context_get_suggested_action(context), time);
  return TRUE;
}

gboolean on_drag_drop(WebKitWebView* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(view, context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  log_line(log::Level::notice, "ignored a drop on the window");
  return TRUE;
}

void on_drag_leave(WebKitWebView* view, GdkDragContext* context, guint, gpointer) {
  if (from_outside(view, context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

}  // namespace

void guard_web_view(const std::shared_ptr<WindowHandle>& handle) {
  WebKitWebView* view = handle->view;
  handle->top_frame = std::make_unique<TopFrameRules>(handle->home_origin);
  handle->downloads = std::make_unique<DownloadRules>(handle->home_origin);
  follow_downloads_of(handle);
  hear_frame_reports(handle);
  // A page restored from the back-forward cache has no response to judge:
  // every history step of the top frame is loaded, and so judged, again.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  connect(view, "decide-policy", on_decide_policy, handle);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  connect(view, "load-changed", on_load_changed, handle);
  connect(view, "notify::uri", on_uri_changed, handle);
  connect(view, "web-process-terminated", on_web_process_terminated, handle);
  retry_failed_loads(handle);
  if (handle->drag_drop) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  }
}

}  // namespace tillora::platform::gtk
