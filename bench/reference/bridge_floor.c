/* The floor the bridge benchmark holds the shell's calls to: the least a
 * program must do to answer a call as the shell does, in the same web engine.
 * Its "ipc" scheme (secure, CORS-enabled) reads each POST's headers and the
 * five the shell reads, reads the body to its end and answers with the shell's
 * status, body and headers; its script-message handler "ipc" answers each
 * posted message by running window.__benchAnswer(id, value) in the page.
 *   bridge_floor URL */
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char answer[] = "\"Command smoke_done not found\"";
static const char* const read_names[] = {"Content-Type", "Tillora-Invoke-Key", "Origin", "Tillora-Callback",
                                         "Tillora-Error"};
/* Kept so the look-ups cannot be left out by the compiler. */
static volatile gsize headers_seen;

static void on_ipc(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const gboolean preflight = g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0;
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  for (gsize i = 0; in && i < G_N_ELEMENTS(read_names); i++)
    headers_seen += soup_message_headers_get_one(in, read_names[i]) != NULL;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body) {
    char buffer[16 * 1024];
    while (g_input_stream_read(body, buffer, sizeof buffer, NULL, NULL) > 0) {
    }
    g_object_unref(body);
  }
  const gsize size = preflight ? 0 : sizeof answer - 1;
  GInputStream* stream = g_memory_input_stream_new_from_data(answer, (gssize)size, NULL);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(out, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(out, "Access-Control-Expose-Headers", "Tillora-Response");
  if (preflight) {
    soup_message_headers_append(out, "Access-Control-Allow-Headers", "*");
  } else {
    soup_message_headers_append(out, "Tillora-Response", "error");
    soup_message_headers_append(out, "Content-Type", "application/json");
    webkit_uri_scheme_response_set_content_type(response, "application/json");
  }
  webkit_uri_scheme_response_set_http_headers(response, out);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

static void on_posted(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer view) {
  (void)manager;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const char* id = strstr(text, "\"id\":");
  char* script = g_strdup_printf("window.__benchAnswer(%ld,%s)", id ? strtol(id + 5, NULL, 10) : -1L, answer);
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
  g_free(script);
  g_free(text);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(NULL, NULL);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_posted), view);
  webkit_user_content_manager_register_script_message_handler(content, "ipc");
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
