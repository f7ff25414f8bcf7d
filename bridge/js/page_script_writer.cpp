// Writes the page scripts as the shell renders them, with a fixed test key, for
// the page-script tests to load: they run exactly the text a page gets, and read
// the shared names from here rather than spelling them again.
//   tillora_page_script_writer OUTPUT_FOLDER
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bridge/ipc/names.hpp"
#include "bridge/js/bridge_script.hpp"

namespace {

using tillora::bridge::PageScriptPiece;

// Holds every character the single-quoted JSON.parse literal must escape.
constexpr std::string_view test_invoke_key = R"(0aZ.-:+=^!/*?&<>()[]'"\)";
constexpr std::string_view test_os_name = "linux";
// The one system for which the bridge template takes another path.
constexpr std::string_view other_os_name = "android";

constexpr std::string_view placeholder_starts[] = {"__NAME_", "__LOWERCASE_", "__TEMPLATE_", "__RAW_"};

bool write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// A placeholder left over is a name the scripts spell but the shared names lack.
bool free_of_placeholders(std::string_view name, std::string_view text) {
  for (const auto start : placeholder_starts) {
    if (const auto at = text.find(start); at != std::string_view::npos) {
      std::fprintf(stderr, "page script %.*s keeps a placeholder: %.*s\n", static_cast<int>(name.size()),
                   name.data(), static_cast<int>(std::min<std::size_t>(40, text.size() - at)), text.data() + at);
      return false;
    }
  }
  return true;
}

bool write_rendering(const std::filesystem::path& folder) {
  std::error_code error;
  for (const char* sub : {"pieces", "page", "android"}) {
    std::filesystem::create_directories(folder / sub, error);
    if (error) {
      std::fprintf(stderr, "cannot create %s: %s\n", (folder / sub).c_str(), error.message().c_str());
      return false;
    }
  }

  const auto bridge = tillora::bridge::render_bridge_script(test_invoke_key, test_os_name);
  const auto other_bridge = tillora::bridge::render_bridge_script(test_invoke_key, other_os_name);
  bool ok = free_of_placeholders("bridge", other_bridge) &&
            write_file(folder / "android" / "bridge.js", other_bridge);

  nlohmann::json pieces = nlohmann::json::array();
  for (const PageScriptPiece& piece : tillora::bridge::page_script_pieces(bridge)) {
    const auto file = std::string(piece.name) + ".js";
    ok = ok && free_of_placeholders(piece.name, piece.text) && write_file(folder / "pieces" / file, piece.text);
    pieces.push_back({{"name", piece.name}, {"script", piece.script}});
  }

  nlohmann::json page = nlohmann::json::array();
  const auto scripts = tillora::bridge::page_scripts(bridge);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto file = std::to_string(i) + ".js";
    ok = ok && write_file(folder / "page" / file, scripts[i]);
    page.push_back("page/" + file);
  }

  nlohmann::json names = nlohmann::json::object();
  for (const auto& [key, value] : tillora::bridge::ipc::shared_names) names[std::string(key)] = value;
  names["run_callback_function"] = tillora::bridge::ipc::run_callback_function;

  const nlohmann::json rendering = {
      {"invoke_key", test_invoke_key}, {"os_name", test_os_name}, {"names", names},
      {"pieces", pieces},              {"page_scripts", page},
  };
  return ok && write_file(folder / "rendering.json",
                          rendering.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  return write_rendering(argv[1]) ? 0 : 1;
}
