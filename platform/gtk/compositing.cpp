/*
 * Gathers what is needed to judge how the web view would be drawn, in steps that can each end the
 * probe. `probe_rendering` looks for a render node that opens, then asks an X server for a DRI
 * extension, and brings up a short-lived EGL context for the renderer's name only if neither
 * answer rules that out. A question not asked, or left without an answer, leaves its optional fact
 * empty.
 */
#include "platform/gtk/compositing.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tillora::platform::gtk {
namespace {

bool usable_render_node() {
  std::error_code error;
  // With `error` passed, a missing /dev/dri gives an empty walk instead of an exception, and the
  // answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    // Opened rather than just listed: a node this user has no permission for does not count.
    int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

bool x11_direct_rendering(GdkDisplay* display) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(x, "DRI3", &opcode, &event, &error) || XQueryExtension(x, "DRI2", &opcode, &event, &error);
}

// An initialized EGL display on the window system's own connection, ended
// before the engine brings up its own.
class EglDisplay {
 public:
  explicit EglDisplay(GdkDisplay* display) {
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
      egl_ = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display), nullptr);
    } else if (GDK_IS_X11_DISPLAY(display)) {
      egl_ = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
    }
    // A display that fails to initialize is forgotten, so `renderer` and the destructor both skip
    // it.
    if (egl_ != EGL_NO_DISPLAY && !eglInitialize(egl_, nullptr, nullptr)) egl_ = EGL_NO_DISPLAY;
  }
  ~EglDisplay() {
    if (egl_ == EGL_NO_DISPLAY) return;
    // A context that is still current would only be marked for deletion, so it is released first.
    eglMakeCurrent(egl_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(egl_, context_);
    eglTerminate(egl_);
  }
  EglDisplay(const EglDisplay&) = delete;
  EglDisplay& operator=(const EglDisplay&) = delete;

  // A context with no config and no surface: Mesa's Wayland platform has no
  // pixel buffers, and the renderer's name needs nothing to draw into.
  std::optional<std::string> renderer() {
    if (egl_ == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
    const char* extensions = eglQueryString(egl_, EGL_EXTENSIONS);
    const std::string_view list = extensions ? extensions : "";
    if (list.find("EGL_KHR_no_config_context") == list.npos || list.find("EGL_KHR_surfaceless_context") == list.npos)
      return std::nullopt;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(egl_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(egl_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!name) return std::nullopt;
    // Copied, because the text belongs to the context that the destructor ends.
    return std::string(name);
  }

 private:
  EGLDisplay egl_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

RenderFacts probe_rendering(GdkDisplay* display) {
  RenderFacts facts;
  facts.render_node = usable_render_node();
  if (display && GDK_IS_X11_DISPLAY(display)) facts.x11_direct_rendering = x11_direct_rendering(display);
  // The X11 fact is empty on Wayland, and only a definite false stops the probe here.
  if (!facts.render_node || (facts.x11_direct_rendering && !*facts.x11_direct_rendering) || !display) return facts;
  facts.gl_renderer = EglDisplay(display).renderer();
  return facts;
}

}  // namespace tillora::platform::gtk
