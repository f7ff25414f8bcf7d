/*
 * Puts a window back as its saved record says, or fills a record from the window when the table
 * holds none worth applying. restore_window takes both locks and picks the path: apply drives the
 * window from the record, capture queries the window into a new one. Showing and focusing come
 * last, so the window appears with its restored place and size already set.
 */
#include "shell/window_state/restore.hpp"

#include <array>

namespace tillora::shell::window_state {
namespace {

// Adds in unsigned arithmetic because signed overflow is undefined: 2147483647 + 1 gives
// -2147483648.
std::int32_t wrapping_add(std::int32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

// Edges are half-open: a monitor at 0 with width 1920 holds x from 0 to 1919, and 1920 falls to a
// neighbour on its right.
bool on_monitor(const platform::Monitor& m, std::int32_t px, std::int32_t py) {
  return m.position.x <= px && px < wrapping_add(m.position.x, m.size.width) && m.position.y <= py &&
         py < wrapping_add(m.position.y, m.size.height);
}

Result<void> apply(const MonitorList& monitors, platform::NativeWindow& window, const WindowRecord& record,
                   KeptAspects set, bool& show) {
  if (keeps(set, KEEP_DECORATIONS))
    if (auto done = window.set_decorations(record.decorated); !done) return done;
  if (keeps(set, KEEP_POSITION) && window.reports_position()) {
    // A maximized window goes back to where it stood before it was maximized.
    platform::PhysicalPosition target = record.maximized ? platform::PhysicalPosition{record.prev_x, record.prev_y}
                                                         : platform::PhysicalPosition{record.x, record.y};
    auto list = monitors();
    if (!list) return fail(list.error());
    // With a single 1920-wide monitor at 0, a record with x = 3000 and width 800 has corners at
    // 3000 and 3800, so the window stays where it is.
    if (monitor_holding(*list, target, record.width, record.height))
      if (auto done = window.set_outer_position(target); !done) return done;
  }
  if (keeps(set, KEEP_SIZE))
    if (auto done = window.set_content_size({record.width, record.height}); !done) return done;
  // Comes after position and size, so that those calls do not act on a window just maximized here.
  // A false value does not unmaximize the window.
  if (keeps(set, KEEP_MAXIMIZED) && record.maximized)
    if (auto done = window.maximize(); !done) return done;
  if (keeps(set, KEEP_FULLSCREEN))
    if (auto done = window.set_fullscreen(record.fullscreen); !done) return done;
  show = record.visible;
  return {};
}

Result<WindowRecord> capture(platform::NativeWindow& window, KeptAspects set) {
  // Aspects outside the set keep these defaults. The first failed query drops the whole record, so
  // the table never gets a half-filled one.
  WindowRecord record = kDefaultRecord;
  if (keeps(set, KEEP_SIZE)) {
    auto size = window.content_size();
    if (!size) return fail(size.error());
    record.width = size->width;
    record.height = size->height;
  }
  if (keeps(set, KEEP_POSITION) && window.reports_position()) {
    auto position = window.outer_position();
    if (!position) return fail(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  auto state = [&](KeptAspects aspect, bool& field, Result<bool> (platform::NativeWindow::*query)()) -> Result<void> {
    if (!keeps(set, aspect)) return {};
    auto value = (window.*query)();
    if (!value) return fail(value.error());
    field = *value;
    return {};
  };
  if (auto done = state(KEEP_MAXIMIZED, record.maximized, &platform::NativeWindow::is_maximized); !done)
    return fail(done.error());
  if (auto done = state(KEEP_VISIBILITY, record.visible, &platform::NativeWindow::is_visible); !done)
    return fail(done.error());
  if (auto done = state(KEEP_DECORATIONS, record.decorated, &platform::NativeWindow::is_decorated); !done)
    return fail(done.error());
  if (auto done = state(KEEP_FULLSCREEN, record.fullscreen, &platform::NativeWindow::is_fullscreen); !done)
    return fail(done.error());
  return record;
}

}  // namespace

std::optional<std::size_t> monitor_holding(const std::vector<platform::Monitor>& monitors,
                                           platform::PhysicalPosition p, std::uint32_t width, std::uint32_t height) {
  const std::array<std::pair<std::int32_t, std::int32_t>, 4> corners{{
      {p.x, p.y},
      {wrapping_add(p.x, width), p.y},
      {p.x, wrapping_add(p.y, height)},
      {wrapping_add(p.x, width), wrapping_add(p.y, height)},
  }};
  // Monitors form the outer loop, so when corners lie on two monitors the lower index wins.
  for (std::size_t i = 0; i < monitors.size(); ++i)
    for (const auto& [px, py] : corners)
      if (on_monitor(monitors[i], px, py)) return i;
  return std::nullopt;
}

Result<void> restore_window(const MonitorList& monitors, platform::NativeWindow& window, const std::string& label,
                            WindowRecordTable& table, RestoreGuard& guard, KeptAspects set) {
  std::lock_guard restoring(guard.lock);
  std::lock_guard locked(table.lock);
  // Stays true on the capture path, so with KEEP_VISIBILITY a newly captured window is shown even
  // if it was hidden when queried.
  bool show = true;
  auto found = table.records.find(label);
  // A record equal to the default counts as none: on_window_created stores one as a placeholder
  // when a restore has left no entry.
  if (found != table.records.end() && found->second != kDefaultRecord) {
    if (auto applied = apply(monitors, window, found->second, set, show); !applied) return applied;
  } else {
    auto captured = capture(window, set);
    if (!captured) return fail(captured.error());
    table.records[label] = *captured;
  }
  if (keeps(set, KEEP_VISIBILITY) && show) {
    if (auto shown = window.show(); !shown) return shown;
    if (auto focused = window.set_focus(); !focused) return focused;
  }
  return {};
}

}  // namespace tillora::shell::window_state
