/*
 * Tests how a command name of the form "plugin:extension|command" is split into its two parts, and
 * that other names give no result. Each case pairs a name with the expected parts, or with
 * nullopt.
 */
#include "bridge/plugin_command.hpp"

#include <gtest/gtest.h>

namespace tillora::bridge {
namespace {

struct SplitCase {
  const char* name;
  std::optional<std::pair<std::string_view, std::string_view>> parts;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitPluginCommand : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPluginCommand, NamesExtensionAndCommand) {
  const auto split = split_plugin_command(GetParam().name);
  // Compares presence first, so that the parts are read only when both sides have them.
  ASSERT_EQ(split.has_value(), GetParam().parts.has_value());
  if (!split) return;
  EXPECT_EQ(split->extension, GetParam().parts->first);
  EXPECT_EQ(split->command, GetParam().parts->second);
}

// Text after a second bar is dropped, a missing bar gives an empty command, and the prefix is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitPluginCommand,
    testing::Values(SplitCase{"plugin:webview|print", {{"webview", "print"}}},
                    SplitCase{"plugin:window-state|save_window_state|extra", {{"window-state", "save_window_state"}}},
                    SplitCase{"plugin:lonely", {{"lonely", ""}}},
                    SplitCase{"plugin:|x", {{"", "x"}}},
                    SplitCase{"print_silent", std::nullopt},
                    SplitCase{"Plugin:webview|print", std::nullopt}));

}  // namespace
}  // namespace tillora::bridge
