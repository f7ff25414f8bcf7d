#pragma once
// What the window-state file keeps of the window, in a kiosk and out of one.
#include "shell/window_state/kept_aspects.hpp"

namespace tillora::lib {

// A kiosk keeps the window's normal size and place, which its full screen
// stands over and a later start without --kiosk opens at. It neither applies
// nor records full screen and visibility: a kiosk's window is always full
// screen and shown, and the file keeps those as the last start without
// --kiosk left them.
constexpr shell::window_state::KeptAspects kept_window_aspects(bool kiosk) {
  using namespace shell::window_state;
  return kiosk ? KEEP_ALL & ~(KEEP_FULLSCREEN | KEEP_VISIBILITY) : KEEP_ALL;
}

}  // namespace tillora::lib
