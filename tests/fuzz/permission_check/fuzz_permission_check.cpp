// The permission decision over tables and calls both drawn from the input:
// grant entries with their URL patterns and label globs, then calls from
// local and remote pages in any window and web view.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <string>

#include "bridge/ipc/command_path.hpp"
#include "bridge/permissions/permission_check.hpp"
#include "platform/invoke.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace permissions = tillora::bridge::permissions;
using tillora::platform::ExecutionContext;
using tillora::platform::GrantEntry;

namespace {

constexpr std::array<std::string_view, 5> kCommands{"print_silent", "smoke_done", "plugin:window-state|filename",
                                                    "plugin:__TILLORA_CHANNEL__|fetch", "x"};

std::string command(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? std::string(input.PickValueInArray(kCommands)) : input.ConsumeRandomLengthString(24);
}

std::vector<std::string> patterns(FuzzedDataProvider& input) {
  std::vector<std::string> out(input.ConsumeIntegralInRange(0, 3));
  for (auto& p : out) p = input.ConsumeBool() ? "main" : input.ConsumeRandomLengthString(16);
  return out;
}

void add_entries(FuzzedDataProvider& input, std::map<std::string, std::vector<GrantEntry>>& table) {
  const int count = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    GrantEntry entry;
    if (input.ConsumeBool()) {
      entry.context = ExecutionContext::remote;
      entry.url_pattern = input.ConsumeBool() ? "https://app.tillora.example" : input.ConsumeRandomLengthString(64);
    }
    entry.window_patterns = patterns(input);
    entry.webview_patterns = patterns(input);
    table[command(input)].push_back(std::move(entry));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  tillora::platform::PermissionTables tables;
  tables.has_app_manifest = input.ConsumeBool();
  add_entries(input, tables.allow);
  add_entries(input, tables.deny);
  auto check = permissions::PermissionCheck::create(tables);
  if (!check) return 0;

  while (input.remaining_bytes() > 0) {
    // Commands reach the check as the ipc path or a posted JSON string gives
    // them: valid UTF-8.
    const std::string name = tillora::bridge::ipc::command_from_uri("ipc://localhost/" + command(input));
    permissions::CallingPage page{.local = input.ConsumeBool(), .url = input.ConsumeRandomLengthString(64)};
    const std::string window = input.ConsumeBool() ? "main" : input.ConsumeRandomLengthString(16);
    const std::string webview = input.ConsumeRandomLengthString(16);
    const auto granted = check->check(name, page, window, webview);
    if (!granted) {
      FUZZ_CHECK(granted.error() == "Command " + name + " not allowed by ACL");
      // The refusal is written to the page as JSON.
      (void)tillora::platform::InvokeAnswer::error(granted.error());
      continue;
    }
    // Only entries the allow table holds for this very command are granted.
    const auto allowed = tables.allow.find(name);
    for (const GrantEntry& entry : *granted) {
      FUZZ_CHECK(allowed != tables.allow.end() && std::ranges::find(allowed->second, entry) != allowed->second.end());
      FUZZ_CHECK((entry.context == ExecutionContext::local) == page.local);
    }
  }
  return 0;
}
