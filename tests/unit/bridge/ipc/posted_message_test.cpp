/*
 * Covers both directions of the posted-message channel: read_posted_message() turns a page's JSON
 * text into a call, and run_callback_script() turns an answer into a script for the page. The
 * reading tests start from one well-formed message and remove or replace a single field, so a
 * failure can be laid to that field. Texts that a JSON value cannot hold are written out by hand.
 */
#include "bridge/ipc/posted_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tillora::bridge::ipc {
namespace {

using nlohmann::json;
using platform::InvokeAnswer;

// The error id is 2^32 - 1, the largest that fits 32 bits, and X-Number is a number so that the
// header filter has something to leave out.
json well_formed() {
  return {{"cmd", "print_silent"},
          {"callback", 7},
          {"error", 4294967295U},
          {"payload", {{"a", 1}}},
          {"options", {{"headers", {{"X-One", "1"}, {"X-Number", 2}}}, {"customProtocolIpcBlocked", true}}},
          {"__TILLORA_INVOKE_KEY__", "key"}};
}

TEST(PostedMessage, WellFormedMessageBecomesACall) {
  const auto call = read_posted_message(well_formed().dump());
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "print_silent");
  EXPECT_EQ(call->callback, 7U);
  EXPECT_EQ(call->error, 4294967295U);
  EXPECT_EQ(call->payload, json({{"a", 1}}));
  EXPECT_EQ(call->invoke_key, "key");
  // Only text values can be headers.
  EXPECT_EQ(call->headers, (platform::HeaderList{{"X-One", "1"}}));
}

// These two fields are optional, and a missing payload must read as an empty object, not as null.
TEST(PostedMessage, MissingPayloadAndOptionsReadAsEmpty) {
  auto message = well_formed();
  message.erase("payload");
  message.erase("options");
  const auto call = read_posted_message(message.dump());
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->payload, json::object());
  EXPECT_TRUE(call->headers.empty());
}

struct UnreadableCase {
  const char* name;
  std::string text;
  std::string message_part;
};

// Gives the well-formed message less one field, for the cases where a required field is missing.
json without(const char* field) {
  auto message = well_formed();
  message.erase(field);
  return message;
}

// Replaces the field's value and leaves the rest well formed, so that only its type or range can
// be at fault.
json with(const char* field, json value) {
  auto message = well_formed();
  message[field] = std::move(value);
  return message;
}

class UnreadablePostedMessage : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadablePostedMessage, FailsWithTheReadersMessage) {
  const auto call = read_posted_message(GetParam().text);
  // Stops on a message that was read, because the next line needs an error to search.
  ASSERT_FALSE(call);
  EXPECT_NE(call.error().find(GetParam().message_part), std::string::npos) << call.error();
}

// 4294967296 is one past the largest 32-bit id, and "7" as text is not converted to a number. The
// 1e400 payload is raw text because a json value would hold it as infinity and dump it as null.
// NulThenJunk adds six bytes, the NUL included, after a complete message. DeepPayload also lacks
// its callback, error and key, yet the nesting is what gets reported, so the depth is judged
// before the fields.
INSTANTIATE_TEST_SUITE_P(
    Messages, UnreadablePostedMessage,
    testing::Values(UnreadableCase{"NotJson", "{cmd:", "parse error"},
                    UnreadableCase{"NotAnObject", "[1,2]", "not an object"},
                    UnreadableCase{"NoCommand", without("cmd").dump(), "missing field `cmd`"},
                    UnreadableCase{"CommandNotText", with("cmd", 5).dump(), "field `cmd` is not a string"},
                    UnreadableCase{"NoCallback", without("callback").dump(), "missing field `callback`"},
                    UnreadableCase{"NegativeError", with("error", -1).dump(), "field `error`"},
                    UnreadableCase{"ErrorBeyond32Bits", with("error", 4294967296ULL).dump(), "field `error`"},
                    UnreadableCase{"CallbackAsText", with("callback", "7").dump(), "field `callback`"},
                    UnreadableCase{"NoInvokeKey", without("__TILLORA_INVOKE_KEY__").dump(),
                                   "missing field `__TILLORA_INVOKE_KEY__`"},
                    UnreadableCase{"OptionsNotAnObject", with("options", "x").dump(), "field `options`"},
                    UnreadableCase{"PayloadBeyondADouble",
                                   R"({"cmd":"a","callback":1,"error":2,"payload":1e400,"__TILLORA_INVOKE_KEY__":"k"})",
                                   "out_of_range"},
                    UnreadableCase{"NulThenJunk", without("payload").dump() + std::string("\0 junk", 6), "NUL byte"},
                    UnreadableCase{"DeepPayload",
                                   R"({"cmd":"a","payload":)" + std::string(600, '[') + std::string(600, ']') + "}",
                                   "JSON nested deeper than 512 levels"}),
    [](const auto& info) { return info.param.name; });

struct RunCallbackCase {
  const char* name;
  InvokeAnswer answer;
  std::string script;
};

class RunCallbackScript : public testing::TestWithParam<RunCallbackCase> {};

// The id is fixed at 42, so the cases differ only in how the answer is written as the script's
// second argument.
TEST_P(RunCallbackScript, PassesTheValueAsItsJsonText) {
  EXPECT_EQ(run_callback_script(42, GetParam().answer), GetParam().script);
}

// An error gives the same call as a success, so nothing but the id passed in can tell the page
// which of the two it got. Text is quoted as JSON, and raw bytes become an array of numbers: the
// bytes 0 and 255 turn into [0,255].
INSTANTIATE_TEST_SUITE_P(
    Answers, RunCallbackScript,
    testing::Values(
        RunCallbackCase{"String", InvokeAnswer::success("printed"),
                        R"(window.__TILLORA_BRIDGE__.runCallback(42, "printed"))"},
        RunCallbackCase{"Object", InvokeAnswer::success(json{{"a", {1, nullptr}}}),
                        R"(window.__TILLORA_BRIDGE__.runCallback(42, {"a":[1,null]}))"},
        RunCallbackCase{"Error", InvokeAnswer::error("Command x not allowed by ACL"),
                        R"(window.__TILLORA_BRIDGE__.runCallback(42, "Command x not allowed by ACL"))"},
        RunCallbackCase{"RawBytesAsByteValues", InvokeAnswer::success_raw({0, 255}),
                        R"(window.__TILLORA_BRIDGE__.runCallback(42, [0,255]))"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tillora::bridge::ipc
