/* Preloaded into a program under the bridge benchmark, this times its ipc
 * scheme handler from outside: it wraps the handler registered for the "ipc"
 * scheme and the call that finishes a request, and writes one line per event,
 * "a <microseconds>" when a POST reaches the handler and "f <microseconds>"
 * when its answer is handed to the engine, to the file named by
 * BRIDGE_PROBE_FILE. Posted messages to the "ipc" message handler are timed
 * alike, "m <microseconds>" as each one is delivered, before any handler of
 * the program runs. The program itself is not changed; lines are flushed one
 * by one because the program is ended by a signal. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

typedef struct {
  WebKitURISchemeRequestCallback callback;
  gpointer data;
} Registered;

static FILE* out;

static gboolean timed(WebKitURISchemeRequest* request) {
  const char* scheme = webkit_uri_scheme_request_get_scheme(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return out && scheme && strcmp(scheme, "ipc") == 0 && method && strcmp(method, "POST") == 0;
}

static void note(char kind) { fprintf(out, "%c %" G_GINT64_FORMAT "\n", kind, g_get_monotonic_time()); }

__attribute__((constructor)) static void open_output(void) {
  /* The engine's helper processes need no probe. */
  unsetenv("LD_PRELOAD");
  const char* path = getenv("BRIDGE_PROBE_FILE");
  if (!path || !*path) return;
  out = fopen(path, "a");
  if (out) setvbuf(out, NULL, _IOLBF, 0);
}

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const Registered* registered = data;
  if (timed(request)) note('a');
  registered->callback(request, registered->data);
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                            WebKitURISchemeRequestCallback callback, gpointer user_data,
                                            GDestroyNotify user_data_destroy_func) {
  static __typeof__(webkit_web_context_register_uri_scheme)* real;
  if (!real) real = dlsym(RTLD_NEXT, "webkit_web_context_register_uri_scheme");
  /* Kept for the life of the process, like the registration itself. */
  Registered* registered = g_new(Registered, 1);
  registered->callback = callback;
  registered->data = user_data;
  (void)user_data_destroy_func;
  real(context, scheme, on_request, registered, NULL);
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                    WebKitURISchemeResponse* response) {
  static __typeof__(webkit_uri_scheme_request_finish_with_response)* real;
  if (!real) real = dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response");
  if (timed(request)) note('f');
  real(request, response);
}

/* An emission hook runs before every handler connected to the signal, so the
 * time is the message's arrival whichever way the program connects. */
static gboolean on_posted(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer data) {
  (void)hint, (void)count, (void)values, (void)data;
  note('m');
  return TRUE;
}

gboolean webkit_user_content_manager_register_script_message_handler(WebKitUserContentManager* manager,
                                                                     const gchar* name) {
  static __typeof__(webkit_user_content_manager_register_script_message_handler)* real;
  static gboolean hooked;
  if (!real) real = dlsym(RTLD_NEXT, "webkit_user_content_manager_register_script_message_handler");
  if (out && !hooked && strcmp(name, "ipc") == 0) {
    hooked = TRUE;
    g_signal_add_emission_hook(g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER),
                               g_quark_from_string("ipc"), on_posted, NULL, NULL);
  }
  return real(manager, name);
}
