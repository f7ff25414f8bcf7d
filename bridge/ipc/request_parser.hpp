#pragma once
// Reading a request on the ipc scheme into a call, stopping at the first
// malformed piece. The headers are read first and the body only after them,
// so that the invoke key can be checked before the body is touched.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/invoke.hpp"
#include "platform/web_types.hpp"

namespace tillora::bridge::ipc {

// The largest body a call may carry. The one command the hosted application
// calls takes no payload; a megabyte leaves room for any receipt-sized one.
inline constexpr std::size_t max_body_bytes = 1024 * 1024;

// Everything a call carries but its payload.
struct IpcHeaders {
  std::string command;
  std::string content_type;  // the media type's essence
  platform::HeaderList headers;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string invoke_key;
  std::string origin;
};

// A whole call: its headers and the payload read after them.
struct IpcRequest : IpcHeaders {
  platform::Payload payload;
};

// The answer for a request that is not a POST: the preflight answer for
// OPTIONS, 405 for every other method. None for a POST.
std::optional<platform::SchemeResponse> answer_non_post(const platform::SchemeRequest& request);

// The headers of a POST, checked in this order: Content-Type, the invoke key,
// Origin, the two callback identifiers; or the text naming the first fault.
// Once they pass, the request's headers move into the result; the body is
// left unread.
Result<IpcHeaders> read_ipc_headers(platform::SchemeRequest& request);

// The payload of a request whose headers passed: the content type must be one
// the bridge reads, then the body is read (at most max_body_bytes) and parsed.
Result<platform::Payload> read_ipc_payload(std::string_view content_type, const platform::BodyReader& read_body);

// A callback identifier as the page writes it: decimal digits that fit 32 bits.
std::optional<std::uint32_t> parse_callback_id(std::string_view text);

}  // namespace tillora::bridge::ipc
