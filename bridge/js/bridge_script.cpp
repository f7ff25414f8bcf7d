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

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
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

std::string render_names(std::string_view script) {
  std::string rendered(script);
  for (const auto& [key, value] : ipc::shared_names) {
    replace_all(rendered, "__NAME_" + std::string(key) + "__", value);
    replace_all(rendered, "__LOWERCASE_" + std::string(key) + "__", ascii_lower(value));
  }
  return rendered;
}

std::string render_bridge_script(std::string_view invoke_key, std::string_view os_name) {
  std::string script(scripts::bridge_template);
  replace_all(script, "__RAW_process_ipc_message_fn__", scripts::process_ipc_message);
  // Names before values: a value filled in later can never be read as a placeholder.
  script = render_names(script);
  replace_all(script, "__TEMPLATE_os_name__", json_parse_expression(os_name));
  replace_all(script, "__TEMPLATE_fetch_channel_data_command__",
              json_parse_expression(channel_fetch_command));
  replace_all(script, "__TEMPLATE_invoke_key__", json_parse_expression(invoke_key));
  return script;
}

std::vector<PageScriptPiece> page_script_pieces(const std::string& rendered_bridge_script) {
  // The channel comes first: it is the layer every posted call ends in, so it
  // must exist before any script that could post has run.
  return {
      {"ipc_channel", 0, render_names(scripts::ipc_channel)},
      {"init", 1, render_names(scripts::init)},
      {"freeze_prototype", 2, render_names(scripts::freeze_prototype)},
      {"pattern_direct", 2, render_names(scripts::pattern_direct)},
      {"bridge", 2, rendered_bridge_script},
      {"core", 2, render_names(scripts::core)},
      {"events", 2, render_names(scripts::events)},
      {"print_replacement", 3, render_names(scripts::print_replacement)},
  };
}

std::vector<std::string> page_scripts(const std::string& rendered_bridge_script) {
  // Pieces of one script run as one. A line break ends a trailing line comment
  // and the semicolon ends a statement left open, so no piece can swallow or be
  // called by the next.
  constexpr std::string_view separator = "\n;\n";
  std::vector<std::string> scripts;
  std::size_t current = 0;
  for (auto& piece : page_script_pieces(rendered_bridge_script)) {
    if (scripts.empty() || piece.script != current) {
      current = piece.script;
      scripts.push_back(std::move(piece.text));
    } else {
      scripts.back().append(separator).append(piece.text);
    }
  }
  return scripts;
}

}  // namespace tillora::bridge
