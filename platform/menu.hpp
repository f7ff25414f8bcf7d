#pragma once
// The application menu as plain data: the macOS menu bar's items, separators,
// submenus, shortcuts and standard actions. Each backend translates it to its
// desktop's own menus; nothing here knows a toolkit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tillora::platform {

// What an item does, by the standard action of its kind. None of them sends
// anything to the page.
enum class MenuAction {
  about,
  // Carries an empty submenu of the same title that the desktop fills.
  services,
  hide,
  hide_others,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  zoom,
};

// Modifiers as the macOS keyboard names them; a backend maps them to its own.
enum class Modifier : std::uint8_t {
  command = 1 << 0,
  shift = 1 << 1,
  option = 1 << 2,
  control = 1 << 3,
};

struct Modifiers {
  std::uint8_t bits = 0;
  constexpr Modifiers() = default;
  constexpr Modifiers(Modifier one) : bits(static_cast<std::uint8_t>(one)) {}
  constexpr bool has(Modifier m) const { return (bits & static_cast<std::uint8_t>(m)) != 0; }
  friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
    Modifiers both;
    both.bits = static_cast<std::uint8_t>(a.bits | b.bits);
    return both;
  }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

constexpr Modifiers operator|(Modifier a, Modifier b) { return Modifiers(a) | Modifiers(b); }

// One key, named as the key's lower-case character ("q", "z"), with its modifiers.
struct Shortcut {
  std::string key;
  Modifiers modifiers;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct StandardItem {
  MenuAction action;
  // As defined, with "&" access-key markers; see display_text().
  std::string text;
  std::optional<Shortcut> shortcut;
  bool enabled = true;
};

struct Separator {};

struct MenuEntry;

struct Submenu {
  std::string title;
  // Marks the window menu or the help menu; empty for the others.
  std::string identifier;
  std::vector<MenuEntry> items;
};

struct MenuEntry {
  std::variant<StandardItem, Separator, Submenu> value;
};

// Reserved identifiers: the submenus the desktop treats as the application's
// window menu and help menu.
inline constexpr std::string_view kWindowMenuIdentifier = "tillora.window-menu";
inline constexpr std::string_view kHelpMenuIdentifier = "tillora.help-menu";

// What the standard About panel shows; each value only when present.
struct AboutDetails {
  std::optional<std::string> application_name;
  std::optional<std::string> application_version;
  std::optional<std::string> rights_notice;
  friend bool operator==(const AboutDetails&, const AboutDetails&) = default;
};

struct MenuBar {
  std::vector<Submenu> menus;  // left to right
  AboutDetails about;
};

// The text as shown: every "&" marker is removed and the character after it
// kept, so "&&" shows as one "&". Inline because only a backend module uses
// it, and the module takes the core's symbols from the executable.
inline std::string display_text(std::string_view defined) {
  std::string shown;
  shown.reserve(defined.size());
  for (std::size_t i = 0; i < defined.size(); ++i) {
    // The marker goes; the character it marks stays, even another "&".
    if (defined[i] == '&' && ++i == defined.size()) break;
    shown += defined[i];
  }
  return shown;
}

}  // namespace tillora::platform
