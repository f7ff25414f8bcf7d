#pragma once
// The name a saved download gets in the download folder. The name comes from
// the server or the page, so it is made into one plain file name there: it can
// name no other folder, no hidden file, and shows no control characters.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tillora::platform {

// One file name from a suggested one: path separators, control and
// formatting characters (such as those that turn the text's direction) become
// "_", invalid UTF-8 is replaced, leading dots and spaces and trailing dots
// and spaces go, and a long name is cut, keeping its extension. Never empty.
std::string download_file_name(std::string_view suggested);

// `name`, or the first of "stem (1).ext", "stem (2).ext", ... that is not
// `taken`; nothing when every candidate is.
std::optional<std::string> free_file_name(const std::string& name,
                                          const std::function<bool(const std::string&)>& taken);

}  // namespace tillora::platform
