#pragma once
// The application menu as a GTK menu bar at the top of each window, above the
// web view. It is window chrome, like the title bar: the web view keeps the
// content size the window was asked for, and the window grows by the bar.
//
// The desktop mapping: Command becomes Control; the macOS Control key, which
// sits beside Command there, becomes Super, so Control+Command+F reads
// Ctrl+Super+F; Option becomes Alt. Toggle Full Screen also answers F11.
// Services, Hide and Hide Others have no meaning here and are left out.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/menu.hpp"
#include "platform/menu_actions.hpp"

namespace tillora::platform::gtk {

class GtkMenuBarModel {
 public:
  // Translates the menu once, before any window exists; fails when a
  // shortcut has no key on this desktop. `quit` ends the event loop.
  static Result<std::unique_ptr<GtkMenuBarModel>> translate(const MenuBar& menu, std::function<void()> quit);

  struct Accelerator {
    guint key;
    GdkModifierType modifiers;
    bool shown;
  };
  struct Node {
    enum class Kind { item, separator, submenu } kind;
    std::string label;
    MenuAction action{};
    std::vector<Accelerator> accelerators;
    std::vector<Node> children;
  };

  GtkMenuBarModel(std::vector<Node> menus, MenuActions actions)
      : menus_(std::move(menus)), actions_(std::move(actions)) {}

  // Builds the window's menu bar and its accelerators.
  GtkWidget* build(const std::shared_ptr<WindowHandle>& window) const;
  // Runs an item's action on the window whose menu bar holds it.
  void act(NativeWindow& window, MenuAction action) const;

 private:
  std::vector<Node> menus_;
  MenuActions actions_;
};

// Fills a new window: the menu bar (when one is installed) on top, the web
// view below it taking the rest.
void pack_window_content(const std::shared_ptr<WindowHandle>& window, const GtkMenuBarModel* menu);

}  // namespace tillora::platform::gtk
