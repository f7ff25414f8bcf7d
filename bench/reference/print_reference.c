/* The least a program can do to print a page silently with this toolkit and
 * web engine: one window with one web view on the page, and for every message
 * the page posts to "print", one webkit_print_operation_print with fresh print
 * settings (so the system's default queue) on the default paper at zero
 * margins, the page setup the shell prints a page of no named size with.
 * When the operation has finished (the job is with the print system), the
 * page's window.printed(answer) is called with "printed" or "failed". The
 * print benchmark measures the shell's print_silent against it.
 *   print_reference URL */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void answer(WebKitWebView* view, const char* outcome) {
  g_autofree char* script = g_strdup_printf("window.printed('%s')", outcome);
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

static void on_failed(WebKitPrintOperation* operation, GError* error, gpointer data) {
  (void)error;
  (void)data;
  g_object_set_data(G_OBJECT(operation), "failed", GINT_TO_POINTER(1));
}

static void on_finished(WebKitPrintOperation* operation, gpointer view) {
  answer(WEBKIT_WEB_VIEW(view), g_object_get_data(G_OBJECT(operation), "failed") ? "failed" : "printed");
  g_object_unref(operation);
}

static void on_print(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer view) {
  (void)manager;
  (void)message;
  WebKitPrintOperation* operation = webkit_print_operation_new(WEBKIT_WEB_VIEW(view));
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  g_autoptr(GtkPageSetup) setup = gtk_page_setup_new();
  g_autoptr(GtkPaperSize) paper = gtk_paper_size_new(NULL);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, 0.0, GTK_UNIT_POINTS);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_signal_connect(operation, "failed", G_CALLBACK(on_failed), NULL);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), view);
  webkit_print_operation_print(operation);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_signal_connect(manager, "script-message-received::print", G_CALLBACK(on_print), view);
  webkit_user_content_manager_register_script_message_handler(manager, "print");
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
