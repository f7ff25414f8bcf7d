#pragma once
// The `print_silent` command: prints what the calling window shows to the
// default physical printer, with no dialog, and answers in one word.
#include <chrono>
#include <string>

#include "platform/app.hpp"

namespace tillora::print {

inline constexpr std::chrono::seconds print_result_timeout{30};

inline constexpr const char* kPrinted = "printed";
inline constexpr const char* kNoPrinter = "no_printer";
inline constexpr const char* kFailed = "failed";

// Runs on a task-runtime worker; answers the call when done. The main thread
// is asked to print; a blocking worker waits for its word at most `limit`.
void print_silent(platform::App& app, platform::InvokeCall call, std::chrono::milliseconds limit);

// Main thread only. Sends "no_printer" at once when the default printer may
// not be printed to; otherwise "printed" once the operation has started (or
// "failed" when it reports failure while being started).
void print_webview_silently(platform::Backend& backend, platform::NativeWindow& window,
                            std::function<void(std::string)> send);

}  // namespace tillora::print
