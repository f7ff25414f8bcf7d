#pragma once
// Whether the display the shell runs on is drawn by a software rasterizer.
// Kept free of toolkit headers so the rule itself can be tested anywhere.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace tillora::platform::gtk {

// What was found out about the machine's rendering, in the order it is asked.
struct RenderFacts {
  // A DRM render node under /dev/dri that this user may open read-write.
  bool render_node = false;
  // On X11: whether the server offers direct rendering (DRI2 or DRI3);
  // nullopt on any other window system.
  std::optional<bool> x11_direct_rendering;
  // GL_RENDERER of a context made on the display; nullopt if none could be made.
  std::optional<std::string> gl_renderer;
};

// Mesa's software rasterizers name themselves in GL_RENDERER.
inline bool names_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::array<std::string_view, 4> names{"llvmpipe", "softpipe", "swrast", "software rasterizer"};
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return lower.find(n) != lower.npos; });
}

// GL compositing pays only when a GPU does the drawing. Without a render node
// the only GL there is runs on the CPU, an X server without direct rendering
// hands out no GPU, and a context that reports a software rasterizer says the
// same. Anything else keeps the engine's accelerated compositing: a GPU
// draws faster than the CPU and frees it, and a probe that could not make a
// context proves nothing, so it must not take compositing from a real GPU.
inline bool renders_in_software(const RenderFacts& facts) {
  if (!facts.render_node) return true;
  if (facts.x11_direct_rendering && !*facts.x11_direct_rendering) return true;
  return facts.gl_renderer && names_software_renderer(*facts.gl_renderer);
}

}  // namespace tillora::platform::gtk
