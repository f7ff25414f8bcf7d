#include "platform/gtk/gtk_geometry.hpp"

#include <algorithm>

#include "platform/gtk/window_extent.hpp"

namespace tillora::platform::gtk {
namespace {

struct Extra {
  int width = 0;
  int height = 0;
};

// What the boxes between the window and its web view give to the view's
// siblings, in logical pixels, at their natural sizes (as a box lays them out
// when the view is the one child that expands).
Extra chrome(const WindowHandle& handle) {
  Extra extra;
  GtkWidget* child = GTK_WIDGET(handle.view);
  for (GtkWidget* parent = gtk_widget_get_parent(child); parent && parent != GTK_WIDGET(handle.window);
       child = parent, parent = gtk_widget_get_parent(parent)) {
    if (!GTK_IS_BOX(parent)) continue;
    const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(parent)) == GTK_ORIENTATION_VERTICAL;
    const int spacing = gtk_box_get_spacing(GTK_BOX(parent));
    GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
    for (GList* item = children; item; item = item->next) {
      auto* sibling = GTK_WIDGET(item->data);
      if (sibling == child || !gtk_widget_get_visible(sibling)) continue;
      int minimum = 0, natural = 0;
      if (vertical) {
        gtk_widget_get_preferred_height(sibling, &minimum, &natural);
        extra.height += natural + spacing;
      } else {
        gtk_widget_get_preferred_width(sibling, &minimum, &natural);
        extra.width += natural + spacing;
      }
    }
    g_list_free(children);
  }
  return extra;
}

int scale_of(const WindowHandle& handle) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(handle.window))); }

}  // namespace

PhysicalSize content_size_of(const WindowHandle& handle) {
  // The window's size from its latest configure, not the view's allocation,
  // which is laid out only later and would trail each resize by one.
  int width = 0, height = 0;
  gtk_window_get_size(handle.window, &width, &height);
  const Extra extra = chrome(handle);
  const int scale = scale_of(handle);
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width - extra.width) * scale),
                      static_cast<std::uint32_t>(std::max(0, height - extra.height) * scale)};
}

int chrome_above_content(const WindowHandle& handle) { return chrome(handle).height; }

void apply_content_size_limits(WindowHandle& handle, LogicalSize size, const std::optional<LogicalSize>& min_size,
                               const std::optional<LogicalSize>& max_size) {
  const Extra extra = chrome(handle);
  gtk_window_set_default_size(handle.window, static_cast<int>(size.width) + extra.width,
                              static_cast<int>(size.height) + extra.height);
  GdkGeometry hints{};
  int mask = 0;
  if (min_size) {
    hints.min_width = static_cast<int>(min_size->width) + extra.width;
    hints.min_height = static_cast<int>(min_size->height) + extra.height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size) {
    hints.max_width = static_cast<int>(max_size->width) + extra.width;
    hints.max_height = static_cast<int>(max_size->height) + extra.height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(handle.window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  handle.size_hints = hints;
  handle.size_hint_mask = mask;
}

void resize_content(WindowHandle& handle, PhysicalSize size) {
  const Extra extra = chrome(handle);
  const int scale = scale_of(handle);
  gtk_window_resize(handle.window, window_extent(size.width / scale, extra.width),
                    window_extent(size.height / scale, extra.height));
}

void place_frame(WindowHandle& handle, PhysicalPosition position) {
  handle.center_on_frame = false;
  // Hints are set as a whole, so the window's size limits go along.
  gtk_window_set_geometry_hints(handle.window, nullptr, &handle.size_hints,
                                static_cast<GdkWindowHints>(handle.size_hint_mask | GDK_HINT_USER_POS));
  const int scale = scale_of(handle);
  // With north-west gravity the window manager puts the frame's corner here.
  gtk_window_move(handle.window, position.x / scale, position.y / scale);
}

}  // namespace tillora::platform::gtk
