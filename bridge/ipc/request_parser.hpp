#pragma once
// Reading a request on the ipc scheme into a call, stopping at the first
// malformed piece.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/invoke.hpp"
#include "platform/result.hpp"
#include "platform/web_types.hpp"

namespace tillora::bridge::ipc {

struct IpcRequest {
  std::string command;
  platform::Payload payload;
  platform::HeaderList headers;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string invoke_key;
  std::string origin;
};

// The answer for a request that is not a POST: the preflight answer for
// OPTIONS, 405 for every other method. None for a POST.
std::optional<platform::SchemeResponse> answer_non_post(const platform::SchemeRequest& request);

// The call a POST carries, or the text naming its first malformed piece.
Result<IpcRequest> parse_ipc_request(platform::SchemeRequest request);

// A callback identifier as the page writes it: decimal digits that fit 32 bits.
std::optional<std::uint32_t> parse_callback_id(std::string_view text);

}  // namespace tillora::bridge::ipc
