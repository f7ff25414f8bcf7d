#pragma once
// One window as the backend is asked to make it. WindowOptions is everything
// a configuration says about a window and every backend honours; WindowSpec
// adds what is known only once the program runs.
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"

namespace tillora::platform {

struct WindowOptions {
  std::string label = "main";
  std::string title;
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool center = false;
  bool resizable = true;
  // Whether the window manager offers to maximise or minimise the window.
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  // Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page; off, the keys reach the page.
  bool zoom_hotkeys = false;
  // Files dropped on the window are the window's drop, not the web view's:
  // the view never opens them.
  bool drag_drop = true;
  std::optional<Rgba> background;
  bool operator==(const WindowOptions&) const = default;
};

struct WindowSpec : WindowOptions {
  // The page the window opens, absolute.
  std::string url;
  // Added at document start in the top frame only, in this order, and only to
  // pages whose URL matches one of the patterns.
  std::vector<std::string> user_scripts;
  std::vector<std::string> user_script_allow_list;
  // Right-click opens the web view's own menu (Back, Forward, Reload).
  bool context_menu = true;
  // The window stays full screen: leaving it is refused, and a window
  // manager that takes the window out of it is undone.
  bool keep_fullscreen = false;
  // Every request to close the window (its keys, the window manager's close)
  // is refused: only the end of the process takes the window away.
  bool refuse_close = false;
};

}  // namespace tillora::platform
