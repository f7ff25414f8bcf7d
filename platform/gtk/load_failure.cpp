#include "platform/gtk/load_failure.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/gtk/frame_blocking.hpp"
#include "platform/load_failure_reason.hpp"
#include "platform/log/log.hpp"
#include "platform/log/log_text.hpp"
#include "platform/restart_backoff.hpp"
#include "platform/web_origin.hpp"

namespace tillora::platform::gtk {
namespace {

static_assert(load_errors::kIoTimedOut == G_IO_ERROR_TIMED_OUT);
static_assert(load_errors::kIoHostNotFound == G_IO_ERROR_HOST_NOT_FOUND);
static_assert(load_errors::kIoHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE);
static_assert(load_errors::kIoNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE);
static_assert(load_errors::kIoConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED);
static_assert(load_errors::kResolverNotFound == G_RESOLVER_ERROR_NOT_FOUND);
static_assert(load_errors::kResolverTemporaryFailure == G_RESOLVER_ERROR_TEMPORARY_FAILURE);
static_assert(load_errors::kTlsBadCertificate == G_TLS_ERROR_BAD_CERTIFICATE);

constexpr const char* kRetryKey = "tillora-load-retry";
// Not the hosted origin, so the notice gets neither the page scripts nor the
// bridge, and its policy lets it load nothing and run no script. Its button
// is a plain link to the start address, which the navigation rules let the
// top frame follow like any of the hosted origin's addresses.
constexpr const char* kNoticeUri = "about:blank";

constexpr const char* kNoticeStart = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tillora</title>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<style>
  body { font: 20px sans-serif; color: #222; background: #fff; margin: 0; display: flex;
         align-items: center; justify-content: center; height: 100vh; text-align: center; }
  p { max-width: 36em; margin: 0.5em auto; }
  a.button { display: inline-block; margin-top: 1em; padding: 0.6em 1.6em; border-radius: 0.3em;
             background: #1d5fbf; color: #fff; text-decoration: none; font-weight: bold; }
  a.button:focus { outline: 3px solid #f2a900; outline-offset: 2px; }
</style></head>
<body><main>
<p><strong>The till cannot reach the Tillora application right now.</strong></p>
<p id="reason">)";
constexpr const char* kNoticeMiddle = R"(</p>
<p>It keeps trying again by itself and shows the application as soon as it answers.</p>
<p><a class="button" id="try-again" autofocus href=")";
constexpr const char* kNoticeEnd = R"(">Try again</a></p>
</main></body></html>)";

// Gateways that answer for a server they cannot reach.
bool gateway_cannot_reach(guint status) { return status == 502 || status == 503 || status == 504; }

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

struct LoadRetry {
  std::weak_ptr<WindowHandle> handle;
  RestartBackoff backoff;
  guint timer = 0;
  // The notice is on its way into the view, or is what the view shows.
  bool notice_pending = false;
  bool notice_shown = false;
  // A gateway's answer of the start page refused a moment ago, whose load
  // ends as a policy failure.
  guint refused_status = 0;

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

struct Failure {
  LoadFailureReason reason;
  int status = 0;
  // What the engine said, and its error's domain and code, for the log only.
  std::string detail;
};

// Shows the notice and sets the next try, unless one is set already.
void show_notice(WebKitWebView* view, LoadRetry& retry, WindowHandle& handle, const char* failing_uri,
                 const Failure& failure) {
  if (retry.timer) return;
  // A page of the hosted origin that fails at every load may be sent there by
  // a frame of another origin; the try after a few is made without them.
  note_failed_load(view);
  const auto delay = retry.backoff.next(RestartBackoff::Clock::now());
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", delay.count() / 1000.0);
  log::process_log().write(log::Level::warning, "load",
                           "the hosted application cannot be reached (" + std::string(reason_words(failure.reason)) +
                               ": " + failure.detail + "; loading " + log::address_for_log(failing_uri) +
                               "); trying again in " + seconds + " s");
  const auto notice = std::string(kNoticeStart) + html_escaped(reason_sentence(failure.reason, failure.status)) +
                      kNoticeMiddle + html_escaped(handle.start_url) + kNoticeEnd;
  retry.notice_pending = true;
  webkit_web_view_load_alternate_html(view, notice.c_str(), kNoticeUri, nullptr);
  retry.timer = g_timeout_add(static_cast<guint>(delay.count()), load_again, &retry);
}

// The retry and handle of a failure of the hosted origin's page; another
// origin's page failing is that page's business.
LoadRetry* hosted_failure(WebKitWebView* view, const char* failing_uri, std::shared_ptr<WindowHandle>& handle) {
  auto* retry = retry_of(view);
  handle = retry ? retry->handle.lock() : nullptr;
  if (!handle || !handle->alive || !failing_uri) return nullptr;
  return web_origin(failing_uri) == handle->home_origin ? retry : nullptr;
}

std::string error_detail(const GError* error) {
  if (!error) return "no reason given";
  return std::string(error->message ? error->message : "") + " [" + g_quark_to_string(error->domain) + " " +
         std::to_string(error->code) + "]";
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer) {
  std::shared_ptr<WindowHandle> handle;
  auto* retry = hosted_failure(view, failing_uri, handle);
  if (!retry) return FALSE;
  if (const auto status = std::exchange(retry->refused_status, 0); status && refused_or_replaced(error)) {
    show_notice(view, *retry, *handle, failing_uri,
                {LoadFailureReason::error_status, static_cast<int>(status), "status " + std::to_string(status)});
    return TRUE;
  }
  if (refused_or_replaced(error)) return FALSE;
  const auto reason = error ? load_failure_reason(g_quark_to_string(error->domain), error->code) : LoadFailureReason::other;
  show_notice(view, *retry, *handle, failing_uri, {reason, 0, error_detail(error)});
  return TRUE;
}

gboolean on_tls_failed(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags errors,
                       gpointer) {
  std::shared_ptr<WindowHandle> handle;
  auto* retry = hosted_failure(view, failing_uri, handle);
  if (!retry) return FALSE;
  show_notice(view, *retry, *handle, failing_uri,
              {LoadFailureReason::untrusted_certificate, 0, "certificate flags " + std::to_string(errors)});
  return TRUE;
}

// Connected after the navigation guard's: only what it let through comes here.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  auto* retry = retry_of(view);
  auto handle = retry ? retry->handle.lock() : nullptr;
  if (!handle || !handle->alive) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && retry->notice_shown) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The notice's button: the try the user asked for is made now, and the
    // tries after it start again from the shortest delay.
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && uri &&
        handle->start_url == uri) {
      if (retry->timer) g_source_remove(std::exchange(retry->timer, 0));
      retry->backoff = RestartBackoff{};
      log::process_log().write(log::Level::notice, "load", "trying the hosted application again, as asked");
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const char* uri = webkit_uri_response_get_uri(response);
  const auto status = webkit_uri_response_get_status_code(response);
  if (!uri || !gateway_cannot_reach(status) || web_origin(uri) != handle->home_origin) return FALSE;
  retry->refused_status = status;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto* retry = retry_of(view)) retry->notice_shown = std::exchange(retry->notice_pending, false);
}

}  // namespace

void retry_failed_loads(const std::shared_ptr<WindowHandle>& handle) {
  auto* retry = new LoadRetry{handle};
  g_object_set_data_full(G_OBJECT(handle->view), kRetryKey, retry, [](gpointer r) { delete static_cast<LoadRetry*>(r); });
  g_signal_connect(handle->view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(handle->view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), nullptr);
  g_signal_connect(handle->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(handle->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

bool is_load_failure_notice(WebKitWebView* view, const char* uri) {
  auto* retry = retry_of(view);
  return retry && retry->notice_pending && uri && std::string(uri) == kNoticeUri;
}

}  // namespace tillora::platform::gtk
