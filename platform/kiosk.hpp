#pragma once
// A kiosk (tillora --kiosk) is a till locked to its page: what that makes of
// a window the application describes. The backends carry the settings out;
// which settings a kiosk takes is decided here alone.
#include "platform/window_spec.hpp"

namespace tillora::platform {

// Full screen from the first frame and for good, whatever screen the till
// has (no size limits), with neither context menu nor zoom keys, offering no
// maximise, minimise or close and refusing every close request.
WindowSpec kiosk_window(WindowSpec spec);

}  // namespace tillora::platform
