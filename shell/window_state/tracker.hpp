#pragma once
#include <memory>
#include <string>

#include "platform/native_window.hpp"
#include "platform/window_events.hpp"
#include "shell/window_state/kept_aspects.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

// Keeps one window's record current from its events, on the main thread.
class Tracker {
 public:
  Tracker(std::string label, SharedTable table, std::shared_ptr<RestoreGuard> guard, KeptAspects set)
      : label_(std::move(label)), table_(std::move(table)), guard_(std::move(guard)), set_(set) {}

  void on_event(platform::NativeWindow& window, const platform::WindowEvent& event);

 private:
  void resized(platform::NativeWindow& window, platform::PhysicalSize carried);
  void moved(platform::NativeWindow& window, platform::PhysicalPosition carried);
  void close_requested(platform::NativeWindow& window);
  // False while a restore runs: the moves and resizes it causes itself must
  // not overwrite the record it is applying.
  bool restore_idle();

  std::string label_;
  SharedTable table_;
  std::shared_ptr<RestoreGuard> guard_;
  KeptAspects set_;
};

}  // namespace tillora::shell::window_state
