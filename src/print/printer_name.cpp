/*
 * Decides whether the default printer can take a receipt. The check on the printer state calls the
 * check on the name, which searches the normalised name for excluded words; nothing is kept
 * between calls.
 */
#include "src/print/printer_name.hpp"

#include <glib.h>

#include <algorithm>

namespace tillora::print {
namespace {

// The Unicode White_Space property. GLib's g_unichar_isspace leaves out
// U+000B and U+0085, so the list is spelled out.
bool is_white_space(gunichar c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string normalise_printer_name(std::string_view utf8) {
  // A string_view need not end in a null byte, so the length is passed; the loops below stop at
  // the null GLib puts after its copy.
  g_autofree gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));

  const gchar* begin = valid;
  while (*begin != '\0' && is_white_space(g_utf8_get_char(begin))) {
    begin = g_utf8_next_char(begin);
  }
  // Ends up just past the last character that is not white space, so inner spaces stay. A name of
  // white space alone leaves it at `begin`, which gives an empty result.
  const gchar* end = begin;
  for (const gchar* p = begin; *p != '\0'; p = g_utf8_next_char(p)) {
    if (!is_white_space(g_utf8_get_char(p))) end = g_utf8_next_char(p);
  }

  g_autofree gchar* lower = g_utf8_strdown(begin, end - begin);
  return lower;
}

bool printer_name_is_usable(std::string_view name) {
  const std::string normalised = normalise_printer_name(name);
  return !normalised.empty() &&
         std::ranges::none_of(excluded_printer_words, [&](std::string_view word) {
           // Matches inside longer words too: "Telefax 2" becomes "telefax 2", which holds "fax",
           // and is refused.
           return normalised.find(word) != std::string::npos;
         });
}

bool default_printer_is_usable(const platform::PrinterState& state) {
  // The name must be tested for presence before it is dereferenced, so the order matters.
  return state.reachable && state.printer_count > 0 && state.default_display_name &&
         printer_name_is_usable(*state.default_display_name) && state.default_accepting_jobs;
}

}  // namespace tillora::print
