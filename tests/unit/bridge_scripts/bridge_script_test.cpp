#include "bridge/js/bridge_script.hpp"

#include <gtest/gtest.h>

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

  EXPECT_EQ(script.find("__RAW_"), std::string::npos);
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse('\"linux\"')"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse('\"0aZ.-:+=^!/*?&<>()[]\"')"), std::string::npos);
  EXPECT_NE(script.find("JSON.parse('\"plugin:__TILLORA_CHANNEL__|fetch\"')"), std::string::npos);
  EXPECT_NE(script.find(scripts::process_ipc_message), std::string::npos)
      << "the encoder is inserted unchanged";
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
  EXPECT_EQ(scripts[0], scripts::ipc_channel);
  EXPECT_EQ(scripts[1], scripts::init);
  EXPECT_EQ(scripts[3], scripts::print_replacement);

  const std::string& block = scripts[2];
  std::size_t at = 0;
  for (const std::string_view piece :
       {scripts::freeze_prototype, scripts::pattern_direct, std::string_view(rendered),
        scripts::core, scripts::events}) {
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
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "bridge" / "js";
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

}  // namespace
}  // namespace tillora::bridge
