/*
 * Turns a POST on the ipc scheme into the parts of a call and answers other methods on the spot.
 * answer_non_post sorts out the method, read_ipc_headers checks the headers and moves them out of
 * the request, and read_ipc_payload takes the content type found there and fetches the body
 * through the reader it is given. Each step returns the text of the first fault it meets, so a
 * caller gets either a fully checked part or a message.
 */
#include "bridge/ipc/request_parser.hpp"

#include <algorithm>
#include <charconv>

#include "bridge/ipc/command_path.hpp"
#include "bridge/ipc/json_reader.hpp"
#include "bridge/ipc/media_type.hpp"
#include "bridge/ipc/names.hpp"
#include "bridge/ipc/scheme_answers.hpp"
#include "platform/url.hpp"

namespace tillora::bridge::ipc {
namespace {

// Space and tab pass too; DEL (0x7f) and bytes from 0x80 up do not. An empty text passes, as
// all_of holds for no elements.
bool is_visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; });
}

Result<std::uint32_t> read_id(const platform::SchemeRequest& request, std::string_view name) {
  const auto value = request.header(name);
  if (!value) return fail("missing " + std::string(name) + " header");
  const auto id = parse_callback_id(*value);
  if (!id) return fail(std::string(name) + " header is not a number");
  return *id;
}

}  // namespace

std::optional<std::uint32_t> parse_callback_id(std::string_view text) {
  std::uint32_t id = 0;
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // With only digits left, overflow is what can still fail: 4294967295 is read, 4294967296 gives
  // an out-of-range error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<platform::SchemeResponse> answer_non_post(const platform::SchemeRequest& request) {
  // The comparison is case-sensitive, so "post" ends in the 405 below.
  if (request.method == "POST") return std::nullopt;
  if (request.method == "OPTIONS") return preflight_answer();
  return plain_text(405, "only POST and OPTIONS are allowed");
}

Result<IpcHeaders> read_ipc_headers(platform::SchemeRequest& request) {
  IpcHeaders parsed;
  parsed.content_type = "application/octet-stream";
  if (const auto value = request.header("Content-Type")) {
    auto essence = media_type_essence(*value);
    if (!essence) return fail(essence.error());
    parsed.content_type = std::move(*essence);
  }

  // Only the key's presence and form are checked here; it is not compared with an expected key.
  const auto key = request.header(invoke_key_header);
  if (!key) return fail("missing " + std::string(invoke_key_header) + " header");
  if (!is_visible_ascii(*key)) return fail(std::string(invoke_key_header) + " header is not visible ASCII");
  parsed.invoke_key = std::string(*key);

  const auto origin = request.header("Origin");
  if (!origin) return fail("missing Origin header");
  if (!platform::parse_url(*origin)) return fail("Origin header is not a valid URL");
  parsed.origin = std::string(*origin);

  auto callback = read_id(request, callback_header);
  if (!callback) return fail(callback.error());
  parsed.callback = *callback;
  auto error = read_id(request, error_header);
  if (!error) return fail(error.error());
  parsed.error = *error;

  parsed.command = command_from_uri(request.uri);
  // The move comes last because the lookups above need these headers; a failed check therefore
  // leaves them in the request.
  parsed.headers = std::move(request.headers);
  return parsed;
}

Result<platform::Payload> read_ipc_payload(std::string_view content_type, const platform::BodyReader& read_body) {
  const bool json = content_type == "application/json";
  if (!json && content_type != "application/octet-stream")
    return fail("content type " + std::string(content_type) + " is not implemented");
  auto body = read_body ? read_body(max_body_bytes) : Result<std::vector<std::uint8_t>>();
  if (!body) return fail(body.error());
  if (!json) return platform::Payload(std::move(*body));
  // Empty text is not valid JSON, so a JSON call without a body gets {} instead of a parse error.
  if (body->empty()) return platform::Payload(nlohmann::json::object());
  auto value = read_json(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  if (!value) return fail(value.error());
  return platform::Payload(std::move(*value));
}

}  // namespace tillora::bridge::ipc
