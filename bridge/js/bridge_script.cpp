#include "bridge/js/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "bridge/js/page_scripts.hpp"

namespace tillora::bridge {
namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string json_parse_expression(std::string_view value) {
  // Replacing bad UTF-8 keeps this total: the JSON writer would throw on it.
  const std::string json = nlohmann::json(std::string(value))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string expression = "JSON.parse('";
  expression.reserve(expression.size() + json.size() + 2);
  for (const char c : json) {
    if (c == '\\' || c == '\'') expression += '\\';
    expression += c;
  }
  expression += "')";
  return expression;
}

std::string render_bridge_script(std::string_view invoke_key, std::string_view os_name) {
  std::string script(scripts::bridge_template);
  replace_all(script, "__RAW_process_ipc_message_fn__", scripts::process_ipc_message);
  replace_all(script, "__TEMPLATE_os_name__", json_parse_expression(os_name));
  replace_all(script, "__TEMPLATE_fetch_channel_data_command__",
              json_parse_expression(channel_fetch_command));
  replace_all(script, "__TEMPLATE_invoke_key__", json_parse_expression(invoke_key));
  return script;
}

std::vector<std::string> page_scripts(const std::string& rendered_bridge_script) {
  // The pieces of the block run as one script. A line break ends a trailing
  // line comment and the semicolon ends a statement left open, so no piece can
  // swallow or be called by the next.
  constexpr std::string_view separator = "\n;\n";
  std::string block;
  for (const std::string_view piece :
       {scripts::freeze_prototype, scripts::pattern_direct,
        std::string_view(rendered_bridge_script), scripts::core, scripts::events}) {
    if (!block.empty()) block += separator;
    block += piece;
  }
  // The channel comes first: it is the layer every posted call ends in, so it
  // must exist before any script that could post has run.
  return {std::string(scripts::ipc_channel), std::string(scripts::init), std::move(block),
          std::string(scripts::print_replacement)};
}

}  // namespace tillora::bridge
