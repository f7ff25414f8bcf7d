/* The least a program can do to show a page in a window with this toolkit and
 * web engine: one 1280 x 820 window holding one web view. The start-up
 * benchmark measures the shell against two builds of it:
 *   startup_reference_defaults URL   every setting left at the engine's default;
 *   startup_reference_tuned URL      (SHELL_ENGINE_SETTINGS) with the two engine
 *     settings the shell makes where only a software rasterizer would draw: the
 *     DMA-BUF renderer off and accelerated compositing never. The shell decides
 *     that from a render node, the X server's direct rendering and the GL
 *     renderer's name; this reference asks only the first, which is what
 *     decides it on a machine without a GPU, the benchmark's case. */
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#ifdef SHELL_ENGINE_SETTINGS
static gboolean usable_render_node(void) {
  g_autoptr(GDir) dir = g_dir_open("/dev/dri", 0, NULL);
  if (!dir) return FALSE;
  for (const char* name; (name = g_dir_read_name(dir));) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    g_autofree char* path = g_build_filename("/dev/dri", name, NULL);
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return TRUE;
    }
  }
  return FALSE;
}
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
#ifdef SHELL_ENGINE_SETTINGS
  /* Set where the shell sets it: before the engine makes its web context. */
  const gboolean software = !usable_render_node();
  if (software) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
#endif
  GtkWidget* view = webkit_web_view_new();
#ifdef SHELL_ENGINE_SETTINGS
  if (software)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#endif
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
