#pragma once
// One window's saved state, the table of every window's record, and the lock
// a restore holds so that the events it causes do not overwrite its record.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tillora::shell::window_state {

struct WindowRecord {
  // The content area (the web view), physical pixels.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The frame's top-left corner, physical pixels, desktop coordinates.
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The x, y the record held before the most recent move.
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowRecord&) const = default;
};

// Equal to it means no saved state at all.
inline constexpr WindowRecord kDefaultRecord{};

using RecordMap = std::map<std::string, WindowRecord>;

// Shared by the extension and every window's tracker. The lock is recursive:
// a window query made under it may find the display gone, and the save that
// the loss calls for then runs inside that query, on the same thread.
struct WindowRecordTable {
  std::recursive_mutex lock;
  RecordMap records;
};

using SharedTable = std::shared_ptr<WindowRecordTable>;

// Carries no data. Always taken before the table's lock.
struct RestoreGuard {
  std::mutex lock;
};

}  // namespace tillora::shell::window_state
