/*
 * Cuts "plugin:notes|read|x" into "notes" and "read" as views into the caller's text, which has to
 * outlive them; without a bar the command is empty.
 */
#include "bridge/plugin_command.hpp"

namespace tillora::bridge {

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return PluginCommand{name, {}};
  auto command = name.substr(bar + 1);
  return PluginCommand{name.substr(0, bar), command.substr(0, command.find('|'))};
}

}  // namespace tillora::bridge
