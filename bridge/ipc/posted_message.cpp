/*
 * Turns a posted JSON text into a call, and answers into the script that settles calls in the
 * page. Reading stops at the first field that is missing or of the wrong kind and returns that
 * field's message. Writing reduces each answer to an id and a JSON text, which a single call and a
 * batch then share.
 */
#include "bridge/ipc/posted_message.hpp"

#include "bridge/ipc/json_reader.hpp"
#include "bridge/ipc/names.hpp"

namespace tillora::bridge::ipc {
namespace {

using nlohmann::json;

// The pointer leads into the message, so it is valid only while the message lives and is
// unchanged.
Result<const json*> field(const json& message, std::string_view name) {
  const auto it = message.find(name);
  if (it == message.end()) return fail("missing field `" + std::string(name) + "`");
  return &*it;
}

Result<std::string> string_field(const json& message, std::string_view name) {
  auto value = field(message, name);
  if (!value) return fail(value.error());
  if (!(*value)->is_string()) return fail("field `" + std::string(name) + "` is not a string");
  return (*value)->get<std::string>();
}

Result<std::uint32_t> id_field(const json& message, std::string_view name) {
  auto value = field(message, name);
  if (!value) return fail(value.error());
  const json& id = **value;
  // Negative and fractional numbers fail the first test. The range is tested at 64 bits, since
  // 4294967296 would become 0 in the cast below.
  if (!id.is_number_unsigned() || id.get<std::uint64_t>() > UINT32_MAX)
    return fail("field `" + std::string(name) + "` is not a callback identifier");
  return static_cast<std::uint32_t>(id.get<std::uint64_t>());
}

// Missing or null options, or headers that are no object, give an empty list; options of another
// kind fail the call. Header values that are not strings are skipped.
Result<platform::HeaderList> option_headers(const json& message) {
  platform::HeaderList headers;
  const auto options = message.find("options");
  if (options == message.end() || options->is_null()) return headers;
  if (!options->is_object()) return fail("field `options` is not an object");
  const auto given = options->find("headers");
  if (given == options->end() || !given->is_object()) return headers;
  for (const auto& [name, value] : given->items())
    if (value.is_string()) headers.emplace_back(name, value.get<std::string>());
  return headers;
}

std::string to_script_json(const json& value) {
  // Replacing bad UTF-8 keeps this total: the JSON writer would throw on it.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Result<PostedCall> read_posted_message(std::string_view text) {
  auto message = read_json(text);
  if (!message) return fail(message.error());
  if (!message->is_object()) return fail("the message is not an object");

  PostedCall call;
  auto command = string_field(*message, "cmd");
  if (!command) return fail(command.error());
  call.command = std::move(*command);
  auto callback = id_field(*message, "callback");
  if (!callback) return fail(callback.error());
  call.callback = *callback;
  auto error = id_field(*message, "error");
  if (!error) return fail(error.error());
  call.error = *error;
  auto headers = option_headers(*message);
  if (!headers) return fail(headers.error());
  call.headers = std::move(*headers);
  auto key = string_field(*message, invoke_key_field);
  if (!key) return fail(key.error());
  call.invoke_key = std::move(*key);

  // The page drops a payload it has none of; that reads as an empty object.
  const auto payload = message->find("payload");
  // Moved out of the parsed message rather than copied, which is fine as nothing reads it
  // afterwards. An explicit null stays null.
  call.payload = payload == message->end() ? json::object() : std::move(*payload);
  return call;
}

// A string body goes into the script as it stands, so it must already be JSON text; raw bytes are
// written as JSON here.
CallbackRun callback_run(std::uint32_t id, const platform::InvokeAnswer& answer) {
  if (const auto* raw = std::get_if<platform::RawBytes>(&answer.body)) return {id, to_script_json(json(*raw))};
  return {id, std::get<std::string>(answer.body)};
}

std::string run_callback_script(std::uint32_t id, const platform::InvokeAnswer& answer) {
  const auto run = callback_run(id, answer);
  // The span points at the local run, which outlives the call that reads it.
  return run_callbacks_script({&run, 1});
}

// Ids and values alternate in one flat array: 7 with 1 and 8 with true give runCallbacks([7, 1,8,
// true]). A single run uses the plain two-argument function instead, and no runs give an empty
// array.
std::string run_callbacks_script(std::span<const CallbackRun> runs) {
  if (runs.size() == 1) {
    std::string script(run_callback_function);
    script += "(" + std::to_string(runs.front().id) + ", " + runs.front().value + ")";
    return script;
  }
  std::string script(run_callbacks_function);
  script += "([";
  for (const auto& run : runs) {
    // Comparing addresses tells the first run from the rest, so the comma goes only between runs.
    if (&run != runs.data()) script += ",";
    script += std::to_string(run.id) + ", " + run.value;
  }
  script += "])";
  return script;
}

}  // namespace tillora::bridge::ipc
