#pragma once
// The program's own small files in its data directory: read as outside
// input, and replaced so that a crash or a full disk never leaves half a file.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tillora::platform {

// Reads a regular file whole, at most `limit` bytes; anything else at the path
// (a directory, a FIFO, a device, a symlink loop) is unreadable and never blocks.
Result<std::string> read_data_file(const std::string& path, std::size_t limit);

// Called between the chunks of a write (tests slow the write down with it).
using WritePacer = std::function<void()>;

// Writes `text` beside `path` in a temporary file, syncs it, renames it over
// `path` and syncs the directory; on any failure the temporary file goes and
// the old file stays whole. New files get `mode` less the umask.
Result<void> replace_data_file(const std::string& path, std::string_view text, unsigned mode,
                               const WritePacer& pace = {});

}  // namespace tillora::platform
