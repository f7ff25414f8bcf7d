#pragma once
// Calls posted through the script-message channel, and the scripts that answer
// them in the calling page.
#include <cstdint>
#include <span>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/invoke.hpp"

namespace tillora::bridge::ipc {

struct PostedCall {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  // The string-valued entries of options.headers.
  platform::HeaderList headers;
  std::string invoke_key;
};

// The call in a posted text, or the reader's message.
Result<PostedCall> read_posted_message(std::string_view text);

// How a posted call is settled in its page: the page's callback `id` runs
// with the answer's value, given as JSON text.
struct CallbackRun {
  std::uint32_t id = 0;
  std::string value;
};
CallbackRun callback_run(std::uint32_t id, const platform::InvokeAnswer& answer);

// Settles a posted call: runs the page's callback `id` with the answer's value.
std::string run_callback_script(std::uint32_t id, const platform::InvokeAnswer& answer);
// Settles posted calls in one script: one call as run_callback_script does,
// several through the page's batch entry, in the order given.
std::string run_callbacks_script(std::span<const CallbackRun> runs);

}  // namespace tillora::bridge::ipc
