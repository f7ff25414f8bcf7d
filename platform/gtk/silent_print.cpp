#include "platform/gtk/silent_print.hpp"

#include "platform/gtk/cups_printers.hpp"

namespace tillora::platform::gtk {
namespace {

void note_failure(WebKitPrintOperation*, GError*, gpointer failed) {
  *static_cast<bool*>(failed) = true;
}

gboolean swallow_print_request(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;
}

}  // namespace

PrintStart print_webview_silently(WebKitWebView* view) {
  g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(view);
  // A fresh settings object names no printer, so the job goes to the system default.
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  g_autoptr(GtkPageSetup) page_setup = new_default_page_setup();
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page_setup);

  bool failed = false;
  const gulong handler = g_signal_connect(operation, "failed", G_CALLBACK(note_failure), &failed);
  webkit_print_operation_print(operation);
  // The operation outlives this frame while WebKit prints; the flag does not.
  g_signal_handler_disconnect(operation, handler);

  return failed ? PrintStart::failed : PrintStart::started;
}

void refuse_page_print_requests(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(swallow_print_request), nullptr);
}

}  // namespace tillora::platform::gtk
