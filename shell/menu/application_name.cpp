#include "shell/menu/application_name.hpp"

#include <glib.h>

namespace tillora::shell::menu {
namespace {

bool blank(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    // A byte that is not UTF-8 is no white space, so the name counts.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    if (!g_unichar_isspace(c)) return false;
    at = g_utf8_next_char(at);
  }
  return true;
}

}  // namespace

std::string with_application_name(std::string_view word, std::optional<std::string_view> name) {
  std::string text(word);
  if (!name || blank(*name)) return text;
  text += ' ';
  for (char c : *name) {
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

std::optional<std::string> running_application_name() {
  // Falls back to the program's file name when none was set, as the
  // operating system's own name for a running program does.
  const char* name = g_get_application_name();
  if (!name) return std::nullopt;
  return std::string(name);
}

}  // namespace tillora::shell::menu
