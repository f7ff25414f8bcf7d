#pragma once
#include "platform/geometry.hpp"

namespace tillora::platform {

enum class WindowEventKind {
  resized,         // carries the new content size
  moved,           // carries the new outer top-left position
  close_requested,
  destroyed,
  focus_changed,
  scale_changed,
  theme_changed,
};

struct WindowEvent {
  WindowEventKind kind;
  PhysicalSize size;
  PhysicalPosition position;
  bool focused = false;
};

}  // namespace tillora::platform
