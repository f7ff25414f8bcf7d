/* Prints what a visible window shows, as the accessibility tree has it:
 *   window_texts TITLE
 * "<role>\t<name>" for each showing accessible, one per line in tree order,
 * for the first visible window named TITLE of any application on the
 * session's accessibility bus. Exits 1 when there is none. */
#include <atspi/atspi.h>
#include <stdio.h>
#include <string.h>

static void print_names(AtspiAccessible *node, int depth) {
  if (depth > 32) return;
  AtspiStateSet *states = atspi_accessible_get_state_set(node);
  gboolean showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  g_object_unref(states);
  /* What is hidden, and all below it, is not shown. */
  if (!showing) return;
  gchar *role = atspi_accessible_get_role_name(node, NULL);
  gchar *name = atspi_accessible_get_name(node, NULL);
  printf("%s\t%s\n", role ? role : "", name ? name : "");
  g_free(name);
  g_free(role);
  gint count = atspi_accessible_get_child_count(node, NULL);
  for (gint i = 0; i < count; i++) {
    AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, NULL);
    if (!child) continue;
    print_names(child, depth + 1);
    g_object_unref(child);
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s TITLE\n", argv[0]);
    return 2;
  }
  if (atspi_init() < 0) return 1;
  AtspiAccessible *desktop = atspi_get_desktop(0);
  int found = 0;
  gint apps = atspi_accessible_get_child_count(desktop, NULL);
  for (gint a = 0; a < apps && !found; a++) {
    AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, a, NULL);
    if (!app) continue;
    gint windows = atspi_accessible_get_child_count(app, NULL);
    for (gint w = 0; w < windows && !found; w++) {
      AtspiAccessible *window = atspi_accessible_get_child_at_index(app, w, NULL);
      if (!window) continue;
      gchar *name = atspi_accessible_get_name(window, NULL);
      AtspiStateSet *states = atspi_accessible_get_state_set(window);
      if (name && strcmp(name, argv[1]) == 0 && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE)) {
        print_names(window, 0);
        found = 1;
      }
      g_object_unref(states);
      g_free(name);
      g_object_unref(window);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found ? 0 : 1;
}
