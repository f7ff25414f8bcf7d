#pragma once
// Command names that address an extension: "plugin:<extension>|<command>".
#include <optional>
#include <string_view>

namespace tillora::bridge {

struct PluginCommand {
  std::string_view extension;
  std::string_view command;
};

// None for an application command. The extension name runs to the first "|";
// the command runs from there to a further "|", if there is one.
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace tillora::bridge
