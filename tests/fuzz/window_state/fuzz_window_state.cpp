// The window-state file as found on disk, read as a table of records; and
// tables built from any labels and values, written and read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <glib.h>

#include <string>

#include "shell/window_state/state_file.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace window_state = tillora::shell::window_state;

namespace {

// Labels reach the file only as the shell names its windows, always UTF-8.
std::string valid(const std::string& text) {
  g_autofree gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return made;
}

window_state::WindowRecord any_record(FuzzedDataProvider& input) {
  window_state::WindowRecord record;
  record.width = input.ConsumeIntegral<std::uint32_t>();
  record.height = input.ConsumeIntegral<std::uint32_t>();
  record.x = input.ConsumeIntegral<std::int32_t>();
  record.y = input.ConsumeIntegral<std::int32_t>();
  record.prev_x = input.ConsumeIntegral<std::int32_t>();
  record.prev_y = input.ConsumeIntegral<std::int32_t>();
  record.maximized = input.ConsumeBool();
  record.visible = input.ConsumeBool();
  record.decorated = input.ConsumeBool();
  record.fullscreen = input.ConsumeBool();
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A table read from the file is written back to a text that reads as the same table.
  if (const auto read = window_state::parse_records(bytes)) {
    const std::string written = window_state::format_records(*read);
    const auto again = window_state::parse_records(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *read);
  }

  FuzzedDataProvider input(data, size);
  window_state::RecordMap table;
  const int count = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    std::string label = valid(input.ConsumeRandomLengthString(24));
    table[label] = any_record(input);
  }
  const std::string written = window_state::format_records(table);
  const auto read = window_state::parse_records(written);
  FUZZ_CHECK(read);
  FUZZ_CHECK(*read == table);
  FUZZ_CHECK(window_state::format_records(*read) == written);
  return 0;
}
