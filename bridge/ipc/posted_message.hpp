#pragma once
// Calls posted through the script-message channel, and the scripts that answer
// them in the calling page.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/invoke.hpp"
#include "platform/result.hpp"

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

// Writes the error text to the page console: console.error(<text as a JSON string>).
std::string console_error_script(std::string_view text);

// Settles a posted call: runs the page's callback `id` with the answer's value.
std::string run_callback_script(std::uint32_t id, const platform::InvokeAnswer& answer);

}  // namespace tillora::bridge::ipc
