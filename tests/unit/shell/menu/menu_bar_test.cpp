/*
 * Flattens the application's nested menu bar into text lines and compares them with expected ones,
 * so a change in order, wording, shortcut, action or enabled state shows up as a differing line.
 * program_menu builds a bar from a new configuration and an optional running name, flatten walks
 * it, and shortcut_text and action_name render the columns of each standard item. Other tests call
 * with_application_name and display_text directly: the first doubles each '&' in a name, the
 * second takes markers out again. The last test goes through GLib's process-wide application name,
 * where the others pass the name in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glib.h>

#include "config/context.hpp"
#include "shell/menu/application_name.hpp"
#include "shell/menu/menu_bar.hpp"

namespace tillora::shell::menu {
namespace {

using platform::MenuAction;
using platform::MenuEntry;

// One line per entry: "<menu>[#<identifier>] | <text as defined> | <text shown> | <shortcut> | <action>",
// a separator as "<menu> | ---", a nested submenu as "<menu> | <title> >".
std::string shortcut_text(const std::optional<platform::Shortcut>& shortcut) {
  if (!shortcut) return "-";
  std::string text;
  using platform::Modifier;
  // The modifiers are tested in a fixed order, so the text does not depend on how the set was
  // built: option with command and "h" always reads "Option+Command+h".
  if (shortcut->modifiers.has(Modifier::control)) text += "Control+";
  if (shortcut->modifiers.has(Modifier::option)) text += "Option+";
  if (shortcut->modifiers.has(Modifier::shift)) text += "Shift+";
  if (shortcut->modifiers.has(Modifier::command)) text += "Command+";
  return text + shortcut->key;
}

const char* action_name(MenuAction action) {
  switch (action) {
    case MenuAction::about: return "about";
    case MenuAction::services: return "services";
    case MenuAction::hide: return "hide";
    case MenuAction::hide_others: return "hide_others";
    case MenuAction::quit: return "quit";
    case MenuAction::close_window: return "close_window";
    case MenuAction::undo: return "undo";
    case MenuAction::redo: return "redo";
    case MenuAction::cut: return "cut";
    case MenuAction::copy: return "copy";
    case MenuAction::paste: return "paste";
    case MenuAction::select_all: return "select_all";
    case MenuAction::toggle_full_screen: return "toggle_full_screen";
    case MenuAction::minimize: return "minimize";
    case MenuAction::zoom: return "zoom";
  }
  return "?";
}

// Depth first: a submenu's entries follow its own title line, all appended to the same vector, so
// the result keeps the order of the bar.
void flatten(const std::string& menu, const std::vector<MenuEntry>& entries, std::vector<std::string>& lines) {
  for (const auto& entry : entries) {
    if (std::holds_alternative<platform::Separator>(entry.value)) {
      lines.push_back(menu + " | ---");
    } else if (const auto* sub = std::get_if<platform::Submenu>(&entry.value)) {
      lines.push_back(menu + " | " + sub->title + " >");
      // The path grows with each level, so an entry of submenu "B" in menu "A" starts with "A > B
      // | ".
      flatten(menu + " > " + sub->title, sub->items, lines);
    } else {
      const auto& item = std::get<platform::StandardItem>(entry.value);
      // The suffix appears only on disabled items, so an expected line without it also asserts
      // that the item is enabled.
      lines.push_back(menu + " | " + item.text + " | " + platform::display_text(item.text) + " | " +
                      shortcut_text(item.shortcut) + " | " + action_name(item.action) +
                      (item.enabled ? "" : " | disabled"));
    }
  }
}

std::vector<std::string> flatten(const platform::MenuBar& bar) {
  std::vector<std::string> lines;
  for (const auto& menu : bar.menus) {
    std::string title = menu.title + (menu.identifier.empty() ? "" : "#" + menu.identifier);
    // The title gets a line even when the menu has no items; that is how the empty Help menu stays
    // visible to the comparison.
    lines.push_back(title);
    flatten(title, menu.items, lines);
  }
  return lines;
}

platform::MenuBar program_menu(std::optional<std::string_view> running_name) {
  auto context = config::build_context("https://app.tillora.example");
  EXPECT_TRUE(context) << context.error();
  return application_menu_bar(context->config, running_name);
}

TEST(ApplicationMenuBar, HoldsTheSixMenusWithEveryItemInOrder) {
  const std::vector<std::string> expected = {
      "Tillora",
      "Tillora | About Tillora | About Tillora | - | about",
      "Tillora | ---",
      "Tillora | Services | Services | - | services",
      "Tillora | ---",
      "Tillora | Hide Tillora | Hide Tillora | Command+h | hide",
      "Tillora | Hide Others | Hide Others | Option+Command+h | hide_others",
      "Tillora | ---",
      "Tillora | Quit Tillora | Quit Tillora | Command+q | quit",
      "File",
      "File | C&lose Window | Close Window | Command+w | close_window",
      "Edit",
      "Edit | Undo | Undo | Command+z | undo",
      "Edit | Redo | Redo | Shift+Command+z | redo",
      "Edit | ---",
      "Edit | Cu&t | Cut | Command+x | cut",
      "Edit | &Copy | Copy | Command+c | copy",
      "Edit | &Paste | Paste | Command+v | paste",
      "Edit | Select &All | Select All | Command+a | select_all",
      "View",
      "View | Toggle Full Screen | Toggle Full Screen | Control+Command+f | toggle_full_screen",
      "Window#tillora.window-menu",
      "Window#tillora.window-menu | &Minimize | Minimize | Command+m | minimize",
      "Window#tillora.window-menu | Zoom | Zoom | - | zoom",
      "Window#tillora.window-menu | ---",
      "Window#tillora.window-menu | C&lose Window | Close Window | Command+w | close_window",
      "Help#tillora.help-menu",
  };
  // The match is exact in both order and length, so an added item fails here as surely as a
  // missing one.
  EXPECT_THAT(flatten(program_menu("Tillora")), ::testing::ElementsAreArray(expected));
}

TEST(ApplicationMenuBar, TheAboutPanelShowsTheProductNameAndVersionAndNoRightsNotice) {
  // The running name differs on purpose: the panel's name is the configuration's.
  auto about = program_menu("tillora-bin").about;
  EXPECT_EQ(about.application_name, "Tillora");
  EXPECT_EQ(about.application_version, "0.2.0");
  // Absent, not merely blank: an empty string would fail.
  EXPECT_EQ(about.rights_notice, std::nullopt);
}

TEST(ApplicationMenuBar, TheApplicationNameFillsAboutHideAndQuit) {
  struct Case {
    std::optional<std::string_view> name;
    const char* about;  // as defined
    const char* shown;  // after marker removal
  };
  // A literal '&' has to be doubled to survive display: "&&" is defined as "&&&&" and shown as
  // "&&". Blank or absent names leave the bare verb, with no trailing space.
  const Case cases[] = {
      {"Tillora", "About Tillora", "About Tillora"},
      {"Fish & Chips", "About Fish && Chips", "About Fish & Chips"},
      {"&&", "About &&&&", "About &&"},
      {"Till ora", "About Till ora", "About Till ora"},
      {"", "About", "About"},
      {" \t\n ", "About", "About"},
      {"\u00a0\u2003", "About", "About"},  // Unicode spaces are white space too
      {std::nullopt, "About", "About"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? std::string(*c.name) : "<absent>");
    EXPECT_EQ(with_application_name("About", c.name), c.about);
    EXPECT_EQ(platform::display_text(with_application_name("About", c.name)), c.shown);
    // Hide and Quit follow the same rule; their lines in the bar carry it.
    auto lines = flatten(program_menu(c.name));
    // Drops the five characters of "About" and keeps the leading space, giving " Fish && Chips",
    // or nothing for a blank name.
    std::string suffix = std::string(c.about).substr(5);
    // The closing " | " matters when the suffix is empty: without it, "Tillora | Hide" would also
    // match the Hide Others line.
    EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Tillora | Hide" + suffix + " | ")));
    EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Tillora | Quit" + suffix + " | ")));
  }
}

TEST(DisplayText, RemovesEveryMarkerAndKeepsTheCharacterAfterIt) {
  // In "&&&x" the first marker goes and keeps the second '&', then the third goes and keeps "x",
  // leaving "&x". A final '&' has nothing after it and simply disappears.
  const std::pair<const char*, const char*> cases[] = {
      {"C&lose Window", "Close Window"}, {"&Copy", "Copy"}, {"Select &All", "Select All"},
      {"Fish && Chips", "Fish & Chips"}, {"&&&x", "&x"},    {"trailing&", "trailing"},
      {"&", ""},                         {"", ""},          {"no markers", "no markers"},
  };
  for (const auto& [defined, shown] : cases) EXPECT_EQ(platform::display_text(defined), shown) << defined;
}

TEST(RunningApplicationName, IsTheNameStartUpGaveGLib) {
  // GLib holds one application name per process and warns when it is set again, so the value
  // outlasts this test.
  g_set_application_name("Tillora & Co");
  EXPECT_EQ(running_application_name(), "Tillora & Co");
  EXPECT_EQ(with_application_name("Quit", running_application_name()), "Quit Tillora && Co");
}

}  // namespace
}  // namespace tillora::shell::menu
