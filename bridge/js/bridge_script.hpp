#pragma once
// Renders the page scripts: the shared names into every script, and the bridge
// template's run-time values once per run.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ipc/names.hpp"

namespace tillora::bridge {

using ipc::channel_fetch_command;

// A script expression that evaluates to `value`: JSON.parse('<value as JSON>'),
// with backslashes and apostrophes escaped for the single-quoted literal.
std::string json_parse_expression(std::string_view value);

// `script` with every shared-name placeholder replaced by its name.
std::string render_names(std::string_view script);

// The bridge template with its names and its four placeholders filled in, in a fixed order.
std::string render_bridge_script(std::string_view invoke_key, std::string_view os_name);

// One piece of the scripts every page gets, with its names filled in; the
// bridge piece is the one rendered at start. Pieces come in the order they run,
// and consecutive pieces with the same `script` form one page script.
struct PageScriptPiece {
  std::string_view name;
  std::size_t script;
  std::string text;
};
std::vector<PageScriptPiece> page_script_pieces(const std::string& rendered_bridge_script);

// The scripts to add to every page, in the order they must run.
std::vector<std::string> page_scripts(const std::string& rendered_bridge_script);

}  // namespace tillora::bridge
