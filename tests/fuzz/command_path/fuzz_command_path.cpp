// The command name read off an ipc URI's path, percent escapes decoded.
#include <glib.h>

#include <cstdint>
#include <string_view>

#include "bridge/ipc/command_path.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(tillora::bridge::ipc::percent_decode(uri).size() <= uri.size());
  const std::string command = tillora::bridge::ipc::command_from_uri(uri);
  // Every run between NUL bytes is valid UTF-8: the name is written into
  // JSON answers, whose writer refuses anything else.
  std::string_view rest = command;
  for (;;) {
    const auto nul = rest.find('\0');
    const auto run = rest.substr(0, nul);
    FUZZ_CHECK(g_utf8_validate(run.data(), static_cast<gssize>(run.size()), nullptr));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return 0;
}
