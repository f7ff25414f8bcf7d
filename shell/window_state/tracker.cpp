#include "shell/window_state/tracker.hpp"

#include "shell/window_state/refresh.hpp"

namespace tillora::shell::window_state {
namespace {

bool answer_or_false(Result<bool> answer) { return answer && *answer; }

}  // namespace

void Tracker::on_event(platform::NativeWindow& window, const platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEventKind::resized:
      if (keeps(set_, KEEP_SIZE)) resized(window, event.size);
      return;
    case platform::WindowEventKind::moved:
      if (keeps(set_, KEEP_POSITION)) moved(window, event.position);
      return;
    case platform::WindowEventKind::close_requested:
      close_requested(window);
      return;
    default:
      return;
  }
}

bool Tracker::restore_idle() {
  // Tried, never waited for, and let go at once, before the table's lock.
  std::unique_lock attempt(guard_->lock, std::try_to_lock);
  return attempt.owns_lock();
}

void Tracker::resized(platform::NativeWindow& window, platform::PhysicalSize carried) {
  if (!restore_idle()) return;
  const bool maximized = answer_or_false(window.is_decorated()) && answer_or_false(window.is_resizable()) &&
                         answer_or_false(window.is_maximized());
  const bool minimized = answer_or_false(window.is_minimized());
  if (minimized || maximized || answer_or_false(window.is_fullscreen())) return;
  auto size = window.content_size();
  std::lock_guard locked(table_->lock);
  auto found = table_->records.find(label_);
  if (found == table_->records.end()) return;
  const auto& applied = size ? *size : carried;
  found->second.width = applied.width;
  found->second.height = applied.height;
}

void Tracker::moved(platform::NativeWindow& window, platform::PhysicalPosition carried) {
  if (!restore_idle() || !window.reports_position()) return;
  if (answer_or_false(window.is_minimized())) return;
  // A maximized or full-screen window stands where that state puts it; the
  // record keeps its normal position in x, y and, for a maximized window's
  // restore, in prev_x, prev_y as well, however many such moves arrive.
  const bool zoomed = answer_or_false(window.is_maximized()) || answer_or_false(window.is_fullscreen());
  std::lock_guard locked(table_->lock);
  auto found = table_->records.find(label_);
  if (found == table_->records.end()) return;
  auto& record = found->second;
  record.prev_x = record.x;
  record.prev_y = record.y;
  if (zoomed) return;
  record.x = carried.x;
  record.y = carried.y;
}

void Tracker::close_requested(platform::NativeWindow& window) {
  std::lock_guard locked(table_->lock);
  auto found = table_->records.find(label_);
  if (found == table_->records.end()) return;
  (void)refresh_record(window, found->second, set_);
}

}  // namespace tillora::shell::window_state
