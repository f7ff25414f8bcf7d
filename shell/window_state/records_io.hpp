#pragma once
// Reading the table once at set-up and writing it at a save.
#include <functional>
#include <string>

#include "base/result.hpp"
#include "platform/native_window.hpp"
#include "shell/window_state/kept_aspects.hpp"
#include "shell/window_state/state_file.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

// The file's records, or none when the path is unknown or the file cannot be
// read or is not a valid table; never reports anything.
RecordMap load_records(const Result<std::string>& path);

using FindWindow = std::function<platform::NativeWindow*(const std::string& label)>;

// Refreshes the record of every open window that can still answer (one that
// cannot keeps its last record), then writes the whole table to
// directory/file_name, creating the directory when missing. The table's lock
// is held from the first refresh until the file is in place.
Result<void> save_records(const FindWindow& find, WindowRecordTable& table, const Result<std::string>& directory,
                          const std::string& file_name, KeptAspects set, const WritePacer& pace = {});

}  // namespace tillora::shell::window_state
