#include "platform/kiosk.hpp"

namespace tillora::platform {

WindowSpec kiosk_window(WindowSpec spec) {
  spec.fullscreen = true;
  spec.keep_fullscreen = true;
  // A screen smaller than the configured least size must still be filled,
  // and no larger.
  spec.min_size.reset();
  spec.max_size.reset();
  spec.maximizable = false;
  spec.minimizable = false;
  spec.closable = false;
  spec.refuse_close = true;
  spec.context_menu = false;
  spec.zoom_hotkeys = false;
  return spec;
}

}  // namespace tillora::platform
