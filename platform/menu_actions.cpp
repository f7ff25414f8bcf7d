/*
 * Maps a chosen menu action to calls on one window and hands back that call's result, so a window
 * that can no longer be asked answers with its own error. The two toggles read the window's state
 * first and then ask for the opposite. Quitting goes through the stored callback instead and
 * leaves the window alone.
 */
#include "platform/menu_actions.hpp"

#include <utility>

namespace tillora::platform {
namespace {

// A failed query ends here with its error, so the state is never changed on a guess; a full-screen
// window gets set_fullscreen(false).
Result<void> toggle_full_screen(NativeWindow& window) {
  auto on = window.is_fullscreen();
  if (!on) return fail(on.error());
  return window.set_fullscreen(!*on);
}

Result<void> zoom(NativeWindow& window) {
  auto maximized = window.is_maximized();
  if (!maximized) return fail(maximized.error());
  return *maximized ? window.unmaximize() : window.maximize();
}

}  // namespace

// The callback must hold a target: perform() calls it unchecked, and an empty std::function
// throws.
MenuActions::MenuActions(AboutDetails about, std::function<void()> quit)
    : about_(std::move(about)), quit_(std::move(quit)) {}

Result<void> MenuActions::perform(MenuAction action, NativeWindow& window) const {
  switch (action) {
    case MenuAction::about:
      return window.show_about(about_);
    case MenuAction::quit:
      // The callback returns nothing, so quitting reports success once it returns.
      quit_();
      return {};
    case MenuAction::close_window:
      return window.request_close();
    case MenuAction::undo:
      return window.run_editing_command(EditingCommand::undo);
    case MenuAction::redo:
      return window.run_editing_command(EditingCommand::redo);
    case MenuAction::cut:
      return window.run_editing_command(EditingCommand::cut);
    case MenuAction::copy:
      return window.run_editing_command(EditingCommand::copy);
    case MenuAction::paste:
      return window.run_editing_command(EditingCommand::paste);
    case MenuAction::select_all:
      return window.run_editing_command(EditingCommand::select_all);
    case MenuAction::toggle_full_screen:
      return toggle_full_screen(window);
    case MenuAction::minimize:
      return window.minimize();
    case MenuAction::zoom:
      return zoom(window);
    case MenuAction::services:
    case MenuAction::hide:
    case MenuAction::hide_others:
      // The desktop's own, with nothing for one window to do; a backend
      // that has no such menu leaves them out.
      return {};
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return fail("the menu has no such action");
}

}  // namespace tillora::platform
