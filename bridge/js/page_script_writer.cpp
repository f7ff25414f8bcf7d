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

// Spelled from the alphabet of real keys, with each of its punctuation characters.
constexpr std::string_view test_invoke_key = "0aZ.-:+=^!/*?&<>()[]{}@%$#";
// The system the tests run as, and the one for which the bridge template takes
// another path.
constexpr std::string_view systems[] = {"linux", "android"};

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

bool create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
  return !error;
}

// Each piece on its own, for tests that load a part of the scripts, and the
// page scripts as a page gets them.
bool write_system(const std::filesystem::path& folder, std::string_view os_name) {
  if (!create_folder(folder / "pieces") || !create_folder(folder / "page")) return false;
  const auto bridge = tillora::bridge::render_bridge_script(test_invoke_key, os_name);
  for (const PageScriptPiece& piece : tillora::bridge::page_script_pieces(bridge)) {
    if (!free_of_placeholders(piece.name, piece.text) ||
        !write_file(folder / "pieces" / (std::string(piece.name) + ".js"), piece.text))
      return false;
  }
  const auto scripts = tillora::bridge::page_scripts(bridge);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (!write_file(folder / "page" / (std::to_string(i) + ".js"), scripts[i])) return false;
  }
  return true;
}

bool write_rendering(const std::filesystem::path& folder) {
  for (const auto os_name : systems) {
    if (!write_system(folder / os_name, os_name)) return false;
  }

  const auto bridge = tillora::bridge::render_bridge_script(test_invoke_key, systems[0]);
  nlohmann::json pieces = nlohmann::json::array();
  for (const PageScriptPiece& piece : tillora::bridge::page_script_pieces(bridge))
    pieces.push_back({{"name", piece.name}, {"script", piece.script}});

  nlohmann::json names = nlohmann::json::object();
  for (const auto& [key, value] : tillora::bridge::ipc::shared_names) names[std::string(key)] = value;
  names["run_callback_function"] = tillora::bridge::ipc::run_callback_function;
  names["run_callbacks_function"] = tillora::bridge::ipc::run_callbacks_function;

  const nlohmann::json rendering = {
      {"invoke_key", test_invoke_key},
      {"systems", systems},
      {"names", names},
      {"pieces", pieces},
      {"page_script_count", tillora::bridge::page_scripts(bridge).size()},
  };
  return write_file(folder / "rendering.json",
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
