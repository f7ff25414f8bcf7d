#pragma once
// What each standard menu action does, carried out through the window's own
// calls on the window whose menu (or shortcut) chose it. Those calls keep
// the window's rules: a window that stays full screen or refuses to close (a
// kiosk's) does neither for a menu either. A backend only turns the chosen
// item into perform().
#include <functional>

#include "base/result.hpp"
#include "platform/menu.hpp"
#include "platform/native_window.hpp"

namespace tillora::platform {

class MenuActions {
 public:
  // `about` is what the About panel shows; `quit` ends the application.
  MenuActions(AboutDetails about, std::function<void()> quit);

  // Fails with what the window answered when it could not do it.
  Result<void> perform(MenuAction action, NativeWindow& window) const;

 private:
  AboutDetails about_;
  std::function<void()> quit_;
};

}  // namespace tillora::platform
