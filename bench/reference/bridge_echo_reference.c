/* The least a program can do to answer calls from its page, for the bridge
 * benchmark to measure the shell against: one window with one web view on the
 * given page, and two answering paths.
 *   - An "ipc" URI scheme, registered secure and CORS-enabled, answering every
 *     POST on the main thread with a small JSON body, status 200 and the
 *     headers the shell's answers carry; a preflight gets the same CORS headers.
 *   - A script-message handler "ipc" that answers each posted message by
 *     running window.__benchAnswer(id, value) in the page.
 * With --read-headers the scheme handler also reads the request's headers, as
 * the shell must for its key and callback numbers, and looks up the five the
 * shell reads: the engine's own cost of a handler that reads them.
 * At exit it writes the number of preflights and the arrival time (monotonic,
 * microseconds) of every posted message, one "m time" pair a line, to the file
 * given, so that sequential round trips can be read at full clock resolution.
 * (The scheme handler is timed from outside, for it and the shell alike.)
 *   bridge_echo_reference URL ARRIVALS-FILE [--read-headers] */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char answer_json[] = "\"Command smoke_done not found\"";

typedef struct {
  GArray* posted;
  guint preflights;
} Arrivals;

static Arrivals arrivals;
static gboolean read_headers;
static volatile gsize headers_seen;

static void note_posted(void) {
  gint64 now = g_get_monotonic_time();
  g_array_append_val(arrivals.posted, now);
}

static void add_cors(SoupMessageHeaders* headers) {
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Tillora-Response");
}

static void finish(WebKitURISchemeRequest* request, const char* body, gsize size, const char* content_type,
                   gboolean preflight) {
  GBytes* bytes = g_bytes_new_static(body, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  add_cors(headers);
  if (preflight) {
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  } else {
    soup_message_headers_append(headers, "Tillora-Response", "error");
    soup_message_headers_append(headers, "Content-Type", content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type);
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

/* The body is read whole, as any real handler must before it can act on a call;
 * the engine hands it over as an in-memory stream, so this does not block. */
static void drain_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return;
  char buffer[64 * 1024];
  while (g_input_stream_read(body, buffer, sizeof buffer, NULL, NULL) > 0) {
  }
  g_object_unref(body);
}

static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && strcmp(method, "OPTIONS") == 0) {
    arrivals.preflights++;
    finish(request, "", 0, NULL, TRUE);
    return;
  }
  if (read_headers) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    static const char* const names[] = {"Content-Type", "Tillora-Invoke-Key", "Origin", "Tillora-Callback",
                                        "Tillora-Error"};
    for (gsize i = 0; headers && i < G_N_ELEMENTS(names); i++)
      headers_seen += soup_message_headers_get_one(headers, names[i]) != NULL;
  }
  drain_body(request);
  finish(request, answer_json, sizeof answer_json - 1, "application/json", FALSE);
}

static void on_posted(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  WebKitWebView* view = data;
  note_posted();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  /* The page sends {"id":N,...}; the id is all the answer needs. */
  const char* id = strstr(text, "\"id\":");
  long number = id ? strtol(id + 5, NULL, 10) : -1;
  char script[128];
  int length = g_snprintf(script, sizeof script, "window.__benchAnswer(%ld,%s)", number, answer_json);
  webkit_web_view_evaluate_javascript(view, script, length, NULL, NULL, NULL, NULL, NULL);
  g_free(text);
}

static void write_arrivals(const char* path) {
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "preflights %u\n", arrivals.preflights);
  for (guint i = 0; i < arrivals.posted->len; i++)
    fprintf(f, "m %" G_GINT64_FORMAT "\n", g_array_index(arrivals.posted, gint64, i));
  fclose(f);
}

static gboolean on_term(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  read_headers = argc == 4 && strcmp(argv[3], "--read-headers") == 0;
  if (argc != 3 && !read_headers) {
    g_printerr("usage: %s URL ARRIVALS-FILE [--read-headers]\n", argv[0]);
    return 2;
  }
  arrivals.posted = g_array_sized_new(FALSE, FALSE, sizeof(gint64), 1 << 16);
  gtk_init(NULL, NULL);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, NULL, NULL);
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

  g_unix_signal_add(SIGTERM, on_term, NULL);
  gtk_main();
  write_arrivals(argv[2]);
  return 0;
}
