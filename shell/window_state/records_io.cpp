#include "shell/window_state/records_io.hpp"

#include <filesystem>
#include <system_error>

#include "shell/window_state/refresh.hpp"

namespace tillora::shell::window_state {

RecordMap load_records(const Result<std::string>& path) {
  if (!path) return {};
  auto text = platform::read_data_file(*path, kLargestStateFile);
  if (!text) return {};
  auto records = parse_records(*text);
  if (!records) return {};
  return std::move(*records);
}

Result<void> save_records(const FindWindow& find, WindowRecordTable& table, const Result<std::string>& directory,
                          const std::string& file_name, KeptAspects set, const WritePacer& pace) {
  if (!directory) return fail(directory.error());
  std::lock_guard locked(table.lock);
  for (auto& [label, record] : table.records) {
    auto* window = find(label);
    if (!window) continue;
    // A window that can no longer say where it is (its display going away
    // at shutdown) keeps the record its events last made, as a window
    // already gone does: written as it last stood beats not written at all.
    WindowRecord refreshed = record;
    if (refresh_record(*window, refreshed, set)) record = refreshed;
  }
  // Made with 0777 less the umask, as mkdir gives.
  std::error_code error;
  std::filesystem::create_directories(*directory, error);
  if (error) return fail("cannot create " + *directory + ": " + error.message());
  return platform::replace_data_file(*directory + "/" + file_name, format_records(table.records), 0600, pace);
}

}  // namespace tillora::shell::window_state
