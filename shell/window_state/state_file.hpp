#pragma once
// The window-state file: its text form, reading it as outside input, and
// replacing it so that a crash or a full disk never leaves half a file.
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "shell/window_state/window_record.hpp"

namespace tillora::shell::window_state {

// The whole text, or an error when it is not exactly a valid table.
Result<RecordMap> parse_records(std::string_view text);
// The written form, to the byte: no newline at the end, "{}" when empty.
std::string format_records(const RecordMap& records);

// Reads a regular file whole; anything else at the path (a directory, a FIFO,
// a device, a symlink loop) is unreadable and never blocks.
Result<std::string> read_state_file(const std::string& path);

// Called between the chunks of a write (tests slow the write down with it).
using WritePacer = std::function<void()>;

// Writes `text` beside `path` in a temporary file, syncs it, renames it over
// `path` and syncs the directory; on any failure the temporary file goes and
// the old file stays whole. New files get 0666 less the umask.
Result<void> replace_state_file(const std::string& path, std::string_view text, const WritePacer& pace = {});

}  // namespace tillora::shell::window_state
