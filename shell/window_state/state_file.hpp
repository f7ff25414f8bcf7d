#pragma once
// The window-state file's text form, read as outside input.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/data_file.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

// The whole text, or an error when it is not exactly a valid table.
Result<RecordMap> parse_records(std::string_view text);
// The written form, to the byte: no newline at the end, "{}" when empty.
std::string format_records(const RecordMap& records);

// The real file holds a few hundred bytes; anything this large is not one.
inline constexpr std::size_t kLargestStateFile = 16 * 1024 * 1024;

using platform::WritePacer;

}  // namespace tillora::shell::window_state
