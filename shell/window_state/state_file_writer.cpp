/*
 * Writes the table as indented JSON that parse_records accepts: each record is an object with all
 * ten fields. Labels come out in the map's sorted order and fields in a fixed one, so equal tables
 * give equal bytes.
 */
#include "shell/window_state/state_file.hpp"

#include <nlohmann/json.hpp>

namespace tillora::shell::window_state {

std::string format_records(const RecordMap& records) {
  // The general path would give a brace, a newline and a brace.
  if (records.empty()) return "{}";
  std::string out = "{";
  bool first_label = true;
  for (const auto& [label, r] : records) {
    out += first_label ? "\n  " : ",\n  ";
    first_label = false;
    // dump adds the quotes and escapes; invalid UTF-8 in a label is replaced instead of throwing.
    out += nlohmann::json(label).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ": {\n";
    auto number = [&](const char* name, auto value, bool last = false) {
      out += "    \"";
      out += name;
      out += "\": ";
      out += std::to_string(value);
      out += last ? "\n" : ",\n";
    };
    auto flag = [&](const char* name, bool value, bool last = false) {
      out += "    \"";
      out += name;
      out += "\": ";
      out += value ? "true" : "false";
      out += last ? "\n" : ",\n";
    };
    number("width", r.width);
    number("height", r.height);
    number("x", r.x);
    number("y", r.y);
    number("prev_x", r.prev_x);
    number("prev_y", r.prev_y);
    flag("maximized", r.maximized);
    flag("visible", r.visible);
    flag("decorated", r.decorated);
    // The last field drops its comma, so a field added after it must take over that argument.
    flag("fullscreen", r.fullscreen, true);
    out += "  }";
  }
  out += "\n}";
  return out;
}

}  // namespace tillora::shell::window_state
