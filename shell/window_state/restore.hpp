#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/geometry.hpp"
#include "platform/native_window.hpp"
#include "shell/window_state/kept_aspects.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

using MonitorList = std::function<Result<std::vector<platform::Monitor>>()>;

// The monitor, in the shell's order, on which one of the four corners of the
// W x H rectangle at `position` lies (sums wrap in signed 32 bits); none when
// no corner is on any monitor.
std::optional<std::size_t> monitor_holding(const std::vector<platform::Monitor>& monitors,
                                           platform::PhysicalPosition position, std::uint32_t width,
                                           std::uint32_t height);

// Applies the window's saved record, or captures the window into a new record
// when there is none. Holds the guard, then the table's lock, throughout;
// stops at the first failing step, leaving the steps before it done.
Result<void> restore_window(const MonitorList& monitors, platform::NativeWindow& window, const std::string& label,
                            WindowRecordTable& table, RestoreGuard& guard, KeptAspects set);

}  // namespace tillora::shell::window_state
