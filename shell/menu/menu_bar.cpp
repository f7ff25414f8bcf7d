/*
 * Builds the whole menu bar as plain data from the configuration and the running application's
 * name; nothing is shown or carried out here. Small helpers make the entries, and
 * application_menu_bar arranges them into menus and fills in the About details. The configured
 * product name titles the first menu, while About, Hide and Quit carry the running name, so the
 * two can differ.
 */
#include "shell/menu/menu_bar.hpp"

#include <string>

#include "shell/menu/application_name.hpp"

namespace tillora::shell::menu {
namespace {

using platform::MenuAction;
using platform::MenuEntry;
using platform::Modifier;
using platform::Modifiers;
using platform::Shortcut;
using platform::StandardItem;
using platform::Submenu;

// An "&" in the text is a marker rather than a character to show, so a name placed in it needs its
// own "&" doubled, as with_application_name does.
MenuEntry item(MenuAction action, std::string text, std::optional<Shortcut> shortcut = std::nullopt) {
  return MenuEntry{StandardItem{action, std::move(text), std::move(shortcut)}};
}

MenuEntry separator() { return MenuEntry{platform::Separator{}}; }

// Command is part of every shortcut made here and `more` adds to it: command("h",
// Modifier::option) is Command+Option+H.
Shortcut command(std::string key, Modifiers more = {}) {
  return Shortcut{std::move(key), Modifiers(Modifier::command) | more};
}

// The File and Window menus both hold this item; building it in one place keeps their text and
// shortcut alike.
MenuEntry close_window() { return item(MenuAction::close_window, "C&lose Window", command("w")); }

}  // namespace

// A running name of "R&D" gives "About R&&D"; with no name, or a blank one, the item reads just
// "About".
platform::MenuBar application_menu_bar(const config::AppConfig& config, std::optional<std::string_view> running_name) {
  platform::MenuBar bar;
  bar.menus = {
      Submenu{config.product_name,
              {},
              {
                  item(MenuAction::about, with_application_name("About", running_name)),
                  separator(),
                  item(MenuAction::services, "Services"),
                  separator(),
                  item(MenuAction::hide, with_application_name("Hide", running_name), command("h")),
                  item(MenuAction::hide_others, "Hide Others", command("h", Modifier::option)),
                  separator(),
                  item(MenuAction::quit, with_application_name("Quit", running_name), command("q")),
              }},
      Submenu{"File", {}, {close_window()}},
      Submenu{"Edit",
              {},
              {
                  item(MenuAction::undo, "Undo", command("z")),
                  item(MenuAction::redo, "Redo", command("z", Modifier::shift)),
                  separator(),
                  item(MenuAction::cut, "Cu&t", command("x")),
                  item(MenuAction::copy, "&Copy", command("c")),
                  item(MenuAction::paste, "&Paste", command("v")),
                  item(MenuAction::select_all, "Select &All", command("a")),
              }},
      Submenu{"View", {}, {item(MenuAction::toggle_full_screen, "Toggle Full Screen", command("f", Modifier::control))}},
      Submenu{"Window",
              std::string(platform::kWindowMenuIdentifier),
              {
                  item(MenuAction::minimize, "&Minimize", command("m")),
                  item(MenuAction::zoom, "Zoom"),
                  separator(),
                  close_window(),
              }},
      Submenu{"Help", std::string(platform::kHelpMenuIdentifier), {}},
  };
  // An empty product name or version leaves its About field unset instead of filling it with empty
  // text.
  if (!config.product_name.empty()) bar.about.application_name = config.product_name;
  if (!config.version.empty()) bar.about.application_version = config.version;
  // The configuration holds no rights notice, so the About panel shows none.
  return bar;
}

}  // namespace tillora::shell::menu
