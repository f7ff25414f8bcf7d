#include "bridge/js/bridge_script.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "bridge/js/page_scripts.hpp"

namespace tillora::bridge {
namespace {

constexpr std::string_view kInvokeKey = "0aZ.-:+=^!/*?&<>()[]";

TEST(RenderBridgeScript, FillsEveryPlaceholder) {
  const std::string script = render_bridge_script(kInvokeKey, "linux");

  for (const std::string_view start : {"__RAW_", "__TEMPLATE_", "__NAME_", "__LOWERCASE_"})
    EXPECT_EQ(script.find(start), std::string::npos) << start;
  EXPECT_NE(script.find("JSON.parse('\"linux\"')"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse('\"0aZ.-:+=^!/*?&<>()[]\"')"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse('\"plugin:__TILLORA_CHANNEL__|fetch\"')"), std::string::npos);
  EXPECT_NE(script.find(render_names(scripts::process_ipc_message)), std::string::npos)
      << "the encoder is inserted with only its names filled in";
}

TEST(RenderBridgeScript, AKeyThatLooksLikeAPlaceholderStaysAsItIs) {
  const std::string script = render_bridge_script("__NAME_scheme__", "__TEMPLATE_os_name__");
  EXPECT_NE(script.find(R"(JSON.parse('"__NAME_scheme__"'))"), std::string::npos);
  EXPECT_NE(script.find(R"(JSON.parse('"__TEMPLATE_os_name__"'))"), std::string::npos);
}

struct NamesCase {
  const char* name;
  std::string_view script;
  std::string_view rendered;
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }

class RenderNames : public testing::TestWithParam<NamesCase> {};

TEST_P(RenderNames, FillsInTheSharedNames) { EXPECT_EQ(render_names(GetParam().script), GetParam().rendered); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderNames,
    testing::Values(
        NamesCase{"identifier", "window.__NAME_bridge_object__.invoke", "window.__TILLORA_BRIDGE__.invoke"},
        NamesCase{"in_a_literal", "h['__NAME_invoke_key_header__']", "h['Tillora-Invoke-Key']"},
        NamesCase{"lower_case", "'__LOWERCASE_invoke_key_header__'", "'tillora-invoke-key'"},
        NamesCase{"every_occurrence_and_adjacent", "__NAME_scheme____NAME_scheme__ __NAME_shell_marker__",
                  "ipcipc __TILLORA_SHELL__"},
        NamesCase{"a_value_holding_underscores_is_not_read_again", "__NAME_channel_fetch_command__",
                  "plugin:__TILLORA_CHANNEL__|fetch"},
        NamesCase{"unknown_name_kept", "__NAME_nothing_shared__", "__NAME_nothing_shared__"},
        NamesCase{"no_placeholder", "runCallback(1)", "runCallback(1)"}),
    [](const testing::TestParamInfo<NamesCase>& info) { return info.param.name; });

TEST(SharedNames, TheSettlingFunctionIsTheBridgeEntry) {
  // Posted calls are answered with a script calling this; it must name the
  // entry the page scripts define.
  EXPECT_EQ(ipc::run_callback_function, "window.__TILLORA_BRIDGE__.runCallback");
}

TEST(SharedNames, KeysAreDistinct) {
  for (std::size_t i = 0; i < std::size(ipc::shared_names); ++i)
    for (std::size_t j = i + 1; j < std::size(ipc::shared_names); ++j)
      EXPECT_NE(ipc::shared_names[i].key, ipc::shared_names[j].key);
}

struct EscapeCase {
  const char* name;
  std::string_view value;
  std::string_view expression;
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class JsonParseExpression : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonParseExpression, WritesTheValueAsEscapedJson) {
  EXPECT_EQ(json_parse_expression(GetParam().value), GetParam().expression);
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonParseExpression,
    testing::Values(
        EscapeCase{"os_name", "macos", R"(JSON.parse('"macos"'))"},
        EscapeCase{"empty", "", R"(JSON.parse('""'))"},
        EscapeCase{"quote_apostrophe_backslash", R"(a"b'c\d)", R"(JSON.parse('"a\\"b\'c\\\\d"'))"},
        EscapeCase{"control_characters", "line\none\ttab", R"(JSON.parse('"line\\none\\ttab"'))"},
        EscapeCase{"non_ascii_kept", "caf\xC3\xA9", "JSON.parse('\"caf\xC3\xA9\"')"},
        EscapeCase{"invalid_utf8_replaced", "a\xFFz", "JSON.parse('\"a\xEF\xBF\xBDz\"')"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

TEST(PageScripts, ComeInTheOrderEveryPageNeeds) {
  // A rendered script ending in a line comment must not swallow the script after it.
  const std::string rendered = "// rendered bridge, no final line break";
  const auto scripts = page_scripts(rendered);

  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], render_names(scripts::ipc_channel));
  EXPECT_EQ(scripts[1], render_names(scripts::init));
  EXPECT_EQ(scripts[3], render_names(scripts::print_replacement));

  const std::string& block = scripts[2];
  std::size_t at = 0;
  for (const std::string& piece :
       {render_names(scripts::freeze_prototype), render_names(scripts::pattern_direct), rendered,
        render_names(scripts::core), render_names(scripts::events)}) {
    const auto found = block.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece.substr(0, 60);
    at = found + piece.size();
  }
  const auto after_rendered = block.find(rendered) + rendered.size();
  EXPECT_EQ(block[after_rendered], '\n');
}

std::string read_source_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EmbeddedScripts, HoldTheScriptFilesByteForByte) {
  const auto folder =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / ".." / "bridge" / "js";
  const std::pair<std::string_view, const char*> embedded[] = {
      {scripts::ipc_channel, "ipc_channel.js"},
      {scripts::init, "init.js"},
      {scripts::freeze_prototype, "freeze_prototype.js"},
      {scripts::pattern_direct, "pattern_direct.js"},
      {scripts::bridge_template, "bridge_template.js"},
      {scripts::process_ipc_message, "process_ipc_message.js"},
      {scripts::core, "core.js"},
      {scripts::events, "events.js"},
      {scripts::print_replacement, "print_replacement.js"},
  };
  for (const auto& [text, file] : embedded) {
    ASSERT_TRUE(std::filesystem::exists(folder / file)) << file;
    EXPECT_EQ(text, read_source_file(folder / file)) << file;
  }
}

TEST(EmbeddedScripts, SpellNoSharedNameThemselves) {
  // A name written out in a script would not follow a change of the shared
  // list. The names bearing the product's name appear nowhere else; the others
  // ("ipc", "runCallback") are also words of the scripts' own code and messages.
  for (const std::string_view script :
       {scripts::ipc_channel, scripts::init, scripts::freeze_prototype, scripts::pattern_direct,
        scripts::bridge_template, scripts::process_ipc_message, scripts::core, scripts::events,
        scripts::print_replacement}) {
    for (const auto& [key, value] : ipc::shared_names) {
      std::string lower(value);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (value == ipc::shell_scheme || !lower.contains("tillora")) continue;
      EXPECT_EQ(script.find(value), std::string_view::npos) << key << " in " << script.substr(0, 80);
      EXPECT_EQ(script.find(lower), std::string_view::npos) << key << " (lower case) in " << script.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace tillora::bridge
