#pragma once
#include "base/result.hpp"
#include "platform/native_window.hpp"
#include "shell/window_state/kept_aspects.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

// Brings the record up to date from the window. A maximized, full-screen or
// minimized window keeps the record's size and position, so that the record
// holds the window's normal geometry. Stops at the first failing query;
// fields set before it stay set.
Result<void> refresh_record(platform::NativeWindow& window, WindowRecord& record, KeptAspects set);

}  // namespace tillora::shell::window_state
