#pragma once
// Whether the default printer is a physical device that a receipt may go to.
// A virtual printer (a PDF or XPS writer, a note-taking or fax target) is
// recognised by its name alone, as the print system shows it.
#include <array>
#include <string>
#include <string_view>

#include "platform/printing.hpp"

namespace tillora::print {

// Plain lower-case substrings of a normalised name that mark a virtual printer.
inline constexpr std::array<std::string_view, 5> excluded_printer_words{
    "pdf", "xps", "onenote", "fax", "send to"};

// Trims every Unicode White_Space character at both ends, then lower-cases
// with the full Unicode mapping. Bytes that are not UTF-8 become U+FFFD first.
std::string normalise_printer_name(std::string_view utf8);

// A name is usable when, normalised, it is not empty and holds no excluded word.
bool printer_name_is_usable(std::string_view name);

// True only when the print system answered, knows at least one printer, has a
// default with a usable name, and that default queue accepts jobs.
bool default_printer_is_usable(const platform::PrinterState& state);

}  // namespace tillora::print
