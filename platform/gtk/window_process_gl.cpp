#include "platform/gtk/window_process_gl.hpp"

#include <EGL/egl.h>
#include <glib.h>

#include <optional>
#include <string>

namespace tillora::platform::gtk {

void leave_gl_drivers_unloaded() {
  // The dispatch library's own setting: the files naming its drivers. A file
  // that names none leaves it with none.
  constexpr const char* kDriverList = "__EGL_VENDOR_LIBRARY_FILENAMES";
  const char* inherited = g_getenv(kDriverList);
  const std::optional<std::string> kept = inherited ? std::optional<std::string>(inherited) : std::nullopt;
  g_setenv(kDriverList, "/dev/null", TRUE);
  // The first call reads the list.
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // The engine's helper processes inherit the environment as it was.
  if (kept)
    g_setenv(kDriverList, kept->c_str(), TRUE);
  else
    g_unsetenv(kDriverList);
}

}  // namespace tillora::platform::gtk
