/*
 * Fetches a window property from the X server and copies its items into a vector, so the caller
 * owns plain values and Xlib's buffer is freed here.
 */
#include "platform/gtk/x11_property.hpp"

namespace tillora::platform::gtk {

std::optional<std::vector<unsigned long>> x11_property(GdkDisplay* display, Window window, const char* name,
                                                       const char* type, long most) {
  Atom found_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  // The length is asked for in 32-bit units, so `most` = 4 fetches at most 16 bytes.
  const int status = XGetWindowProperty(gdk_x11_display_get_xdisplay(display), window,
                                        gdk_x11_get_xatom_by_name_for_display(display, name), 0, most, False,
                                        gdk_x11_get_xatom_by_name_for_display(display, type), &found_type, &format,
                                        &count, &after, &data);
  // The request waits for its reply, so an error it raises arrives while the trap is still set.
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<std::vector<unsigned long>> items;
  // Items of format 32 come as longs, whatever their width on the wire.
  if (status == Success && data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.emplace(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

}  // namespace tillora::platform::gtk
