#pragma once
// The engine's inspector, asked for by --inspect or TILLORA_INSPECT: its
// developer extras in each view and its inspector server on the loopback
// address only. Not asked for, no inherited setting may open a port.
#include <webkit2/webkit2.h>

namespace tillora::platform::gtk {

// Before the engine makes its first object, which is when it reads the setting.
void prepare_inspector(bool inspect);

void allow_inspecting(WebKitSettings* settings, bool inspect);

}  // namespace tillora::platform::gtk
