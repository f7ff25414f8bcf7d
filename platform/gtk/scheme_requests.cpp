#include "platform/gtk/scheme_requests.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <memory>

#include "platform/gtk/gobject_ptr.hpp"

namespace tillora::platform::gtk {
namespace {

struct PendingRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> stream;
  SchemeRequest converted;
  Poster post;
  std::function<void(SchemeRequest, SchemeResponder)> deliver;
};

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  auto* bytes = g_bytes_new(response.body.data(), response.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  if (response.content_type) webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type->c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

SchemeResponder make_responder(GObjectPtr<WebKitURISchemeRequest> request, Poster post) {
  auto once = std::make_shared<std::atomic<bool>>(false);
  return [request = std::move(request), post = std::move(post), once](SchemeResponse response) {
    if (once->exchange(true)) return;
    // An answer given on the main thread goes out at once: a detour through
    // the loop costs every call an iteration.
    if (g_main_context_is_owner(g_main_context_default())) {
      finish(request.get(), std::move(response));
      return;
    }
    post([request, response = std::move(response)]() mutable { finish(request.get(), std::move(response)); });
  };
}

void hand_over(std::unique_ptr<PendingRead> pending) {
  auto responder = make_responder(pending->request, pending->post);
  pending->deliver(std::move(pending->converted), std::move(responder));
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
  GError* raw_error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error);
  if (!chunk) {
    g_autoptr(GError) error = raw_error;
    // An unreadable body reaches the bridge as an empty one; its checks answer it.
    hand_over(std::move(pending));
    return;
  }
  gsize size = 0;
  auto* data_ptr = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
  if (size == 0) {
    g_bytes_unref(chunk);
    hand_over(std::move(pending));
    return;
  }
  pending->converted.body.insert(pending->converted.body.end(), data_ptr, data_ptr + size);
  g_bytes_unref(chunk);
  auto* stream = pending->stream.get();
  g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, pending.release());
}

}  // namespace

void read_scheme_request(WebKitURISchemeRequest* request, std::string webview_label, Poster post,
                         std::function<void(SchemeRequest, SchemeResponder)> deliver) {
  auto pending = std::make_unique<PendingRead>();
  pending->request = GObjectPtr<WebKitURISchemeRequest>::ref(request);
  pending->post = std::move(post);
  pending->deliver = std::move(deliver);
  auto& converted = pending->converted;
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
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    hand_over(std::move(pending));
    return;
  }
  pending->stream = GObjectPtr<GInputStream>(body);  // transfer full
  auto* stream = pending->stream.get();
  // The engine hands fetch bodies over from memory, so the first part is read
  // in place (a round through the loop costs every call); only what lies
  // beyond it is read in chunks from the loop, so a huge body never stalls it.
  constexpr std::size_t kReadInPlace = 1024 * 1024;
  while (converted.body.size() < kReadInPlace) {
    std::uint8_t chunk[64 * 1024];
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) {
      hand_over(std::move(pending));
      return;
    }
    converted.body.insert(converted.body.end(), chunk, chunk + n);
  }
  g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, pending.release());
}

}  // namespace tillora::platform::gtk
