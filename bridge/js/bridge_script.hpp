#pragma once
// Renders the bridge script once per run and lists the scripts every page gets.
#include <string>
#include <string_view>
#include <vector>

namespace tillora::bridge {

// The bridge's own command for fetching the data of a response channel.
inline constexpr std::string_view channel_fetch_command = "plugin:__TILLORA_CHANNEL__|fetch";

// A script expression that evaluates to `value`: JSON.parse('<value as JSON>'),
// with backslashes and apostrophes escaped for the single-quoted literal.
std::string json_parse_expression(std::string_view value);

// The bridge template with its four placeholders filled in, in a fixed order.
std::string render_bridge_script(std::string_view invoke_key, std::string_view os_name);

// The scripts to add to every page, in the order they must run.
std::vector<std::string> page_scripts(const std::string& rendered_bridge_script);

}  // namespace tillora::bridge
