#pragma once
// The `print_silent` command: prints what the calling window shows to the
// default physical printer, with no dialog, and answers in one word.
#include <chrono>
#include <string>

#include "platform/app.hpp"
#include "src/print/print_order.hpp"

namespace tillora::print {

inline constexpr std::chrono::seconds print_result_timeout{30};

inline constexpr const char* kPrinted = "printed";
inline constexpr const char* kNoPrinter = "no_printer";
inline constexpr const char* kFailed = "failed";
// The refusal of a print asked for by a web view that is not its window's own.
inline constexpr const char* kWrongWebview = "current webview is not the window's own webview";

// Starts the call and returns; answers it exactly once. A blocking-pool thread
// reads the printer state, since the print system may keep it waiting; when
// the default printer may be printed to, the print step goes to the main
// thread in the call's turn of `order`, and the same thread waits for its word
// at most `limit` ("failed" past that, or when the step is dropped unrun).
void print_silent(platform::App& app, PrintOrder& order, platform::InvokeCall call,
                  std::chrono::milliseconds limit);

}  // namespace tillora::print
