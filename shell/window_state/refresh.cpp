/*
 * Copies the chosen aspects of a live window into its record. The maximized, minimized and
 * full-screen queries run first, because their answers decide whether size and position may be
 * taken at all.
 */
#include "shell/window_state/refresh.hpp"

namespace tillora::shell::window_state {

Result<void> refresh_record(platform::NativeWindow& window, WindowRecord& record, KeptAspects set) {
  // KEEP_SIZE alone still asks all three states, yet writes only width and height; KEEP_MAXIMIZED
  // alone asks just one.
  const bool geometry = keeps(set, KEEP_SIZE) || keeps(set, KEEP_POSITION);
  bool maximized = false, minimized = false, fullscreen = false;
  if (geometry || keeps(set, KEEP_MAXIMIZED)) {
    auto m = window.is_maximized();
    if (!m) return fail(m.error());
    maximized = *m;
  }
  if (geometry) {
    auto n = window.is_minimized();
    if (!n) return fail(n.error());
    minimized = *n;
  }
  if (geometry || keeps(set, KEEP_FULLSCREEN)) {
    auto f = window.is_fullscreen();
    if (!f) return fail(f.error());
    fullscreen = *f;
  }
  // Nothing is written until the state queries have succeeded. A later failure can leave the
  // record half updated, which is why save_records passes a copy.
  if (keeps(set, KEEP_MAXIMIZED)) record.maximized = maximized;
  if (keeps(set, KEEP_FULLSCREEN)) record.fullscreen = fullscreen;
  if (keeps(set, KEEP_DECORATIONS)) {
    auto d = window.is_decorated();
    if (!d) return fail(d.error());
    record.decorated = *d;
  }
  if (keeps(set, KEEP_VISIBILITY)) {
    auto v = window.is_visible();
    if (!v) return fail(v.error());
    record.visible = *v;
  }
  // Such a window reports the maximized or full-screen geometry, never its normal one.
  const bool normal = !maximized && !minimized && !fullscreen;
  if (keeps(set, KEEP_SIZE) && normal) {
    auto size = window.content_size();
    if (!size) return fail(size.error());
    // An empty size keeps the old width and height and is no error.
    if (size->width > 0 && size->height > 0) {
      record.width = size->width;
      record.height = size->height;
    }
  }
  // A window that doesn't report its position keeps the recorded x and y, and the refresh still
  // succeeds.
  if (keeps(set, KEEP_POSITION) && normal && window.reports_position()) {
    auto position = window.outer_position();
    if (!position) return fail(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  return {};
}

}  // namespace tillora::shell::window_state
