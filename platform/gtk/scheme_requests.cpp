/*
 * Turns an engine request into a SchemeRequest for the receiver, and the receiver's SchemeOutcome
 * back into the engine's reply. Method, address and headers are copied at once, while the body
 * stays behind a callback. The callback and the responder each hold a reference to the request, so
 * it can be read and answered after the engine's own call has returned.
 */
#include "platform/gtk/scheme_requests.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <memory>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/request_body.hpp"

namespace tillora::platform::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  // g_bytes_new copies the body, so the engine can go on reading the stream after `response` is
  // gone.
  auto* bytes = g_bytes_new(response.body.data(), response.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  if (response.content_type) webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type->c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appended rather than replaced, so a name listed twice is sent twice.
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void finish(WebKitURISchemeRequest* request, const DroppedRequest&) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no answer");
  webkit_uri_scheme_request_finish_error(request, error);
}

// Each alternative matches its own overload exactly, which wins over converting it back to the
// variant and calling this one again.
void finish(WebKitURISchemeRequest* request, const SchemeOutcome& outcome) {
  std::visit([request](const auto& how) { finish(request, how); }, outcome);
}

SchemeResponder make_responder(GObjectPtr<WebKitURISchemeRequest> request, Poster post) {
  // Shared because std::function may copy the closure: with a flag per copy, two copies could each
  // finish the same request.
  auto once = std::make_shared<std::atomic<bool>>(false);
  return [request = std::move(request), post = std::move(post), once](SchemeOutcome outcome) {
    // The exchange is atomic, so of two threads answering together just one sees false and goes
    // on; later answers are ignored.
    if (once->exchange(true)) return;
    // An answer given on the main thread goes out at once: a detour through
    // the loop costs every call an iteration.
    if (g_main_context_is_owner(g_main_context_default())) {
      finish(request.get(), outcome);
      return;
    }
    post([request, outcome = std::move(outcome)] { finish(request.get(), outcome); });
  };
}

}  // namespace

void read_scheme_request(WebKitURISchemeRequest* request, std::string webview_label, Poster post,
                         const std::function<void(SchemeRequest, SchemeResponder)>& deliver) {
  auto held = GObjectPtr<WebKitURISchemeRequest>::ref(request);
  SchemeRequest converted;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  converted.method = method ? method : "GET";
  converted.uri = webkit_uri_scheme_request_get_uri(request);
  converted.webview_label = std::move(webview_label);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) converted.headers.emplace_back(name, value);
  }
  // read_request_body refuses to run off the main thread, so the receiver has to read the body
  // there even if it answers from elsewhere.
  converted.read_body = [held](std::size_t limit) { return read_request_body(held.get(), limit); };
  deliver(std::move(converted), make_responder(std::move(held), std::move(post)));
}

}  // namespace tillora::platform::gtk
