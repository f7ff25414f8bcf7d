// Calls on the ipc scheme through the whole native side: parsing, the invoke
// key, the permission check and the routing to extensions and the handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/ipc/request_parser.hpp"
#include "bridge/js/bridge_script.hpp"
#include "tests/unit/bridge/bridge_fixture.hpp"

namespace tillora::bridge::testing_support {
namespace {

std::optional<std::string> header(const platform::SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return std::nullopt;
}

std::string body(const platform::SchemeResponse& response) { return {response.body.begin(), response.body.end()}; }

struct OutcomeCase {
  const char* name;
  std::string command;
  std::string error_text;  // the JSON string the page's promise rejects with
  std::string origin = kHostedOrigin;
};

class SchemeCallOutcome : public BridgeFixture, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(SchemeCallOutcome, IsAnErrorAnswerNamingTheCommand) {
  auto request = this->request(GetParam().command);
  std::erase_if(request.headers, [](const auto& h) { return h.first == "Origin"; });
  request.headers.emplace_back("Origin", GetParam().origin);
  const auto responses = send(std::move(request));
  ASSERT_EQ(responses.size(), 1U);
  const auto& response = responses.front();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "application/json");
  EXPECT_EQ(header(response, "Tillora-Response"), "error");
  EXPECT_EQ(body(response), nlohmann::json(GetParam().error_text).dump());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SchemeCallOutcome,
    testing::Values(
        OutcomeCase{"DeclaredButUnserved", "smoke_done", "Command smoke_done not found"},
        OutcomeCase{"OtherDeclaredButUnserved", "smoke_log", "Command smoke_log not found"},
        OutcomeCase{"LetterCase", "Print_silent", "Command Print_silent not allowed by ACL"},
        OutcomeCase{"TrailingSpace", "print_silent ", "Command print_silent  not allowed by ACL"},
        OutcomeCase{"UndeclaredCommand", "open_safe", "Command open_safe not allowed by ACL"},
        OutcomeCase{"BuiltInPrint", "plugin:webview|print", "Command plugin:webview|print not allowed by ACL"},
        OutcomeCase{"WindowStateCommand", "plugin:window-state|save_window_state",
                    "Command plugin:window-state|save_window_state not allowed by ACL"},
        OutcomeCase{"ExtensionNotRegistered", "plugin:absent|anything", "plugin absent not found"},
        OutcomeCase{"ExtensionDoesNotServeIt", "plugin:till-test|other", "Command plugin:till-test|other not found"},
        OutcomeCase{"ForeignPagePrinting", "print_silent", "Command print_silent not allowed by ACL", kForeignOrigin},
        OutcomeCase{"ForeignPageSmoke", "smoke_done", "Command smoke_done not allowed by ACL", kForeignOrigin}),
    [](const auto& info) { return info.param.name; });

TEST_F(BridgeFixture, ServedCommandIsAnsweredOnceFromItsWorker) {
  ResponseLog log;
  on_loop([&] { app_->bridge()->on_scheme_request("ipc", request("print_silent"), log.responder()); });
  worker_answered_.get_future().wait();
  const auto responses = log.responses();
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses.front().status, 200);
  EXPECT_EQ(header(responses.front(), "Tillora-Response"), "ok");
  EXPECT_EQ(body(responses.front()), "\"printed\"");

  on_loop([&] {
    ASSERT_EQ(handled_.size(), 1U);
    const auto& call = handled_.front();
    EXPECT_EQ(call.window_label, "main");
    EXPECT_EQ(call.webview_label, "main");
    EXPECT_EQ(call.callback, 11U);
    EXPECT_EQ(call.error, 22U);
    EXPECT_EQ(std::get<nlohmann::json>(call.payload), nlohmann::json::object());
    // The grants that allowed the call travel with it.
    ASSERT_FALSE(call.grants.empty());
    EXPECT_EQ(call.grants.front().context, platform::ExecutionContext::local);
  });
}

TEST_F(BridgeFixture, ExtensionServesItsCommand) {
  const auto responses = send(request("plugin:till-test|known"));
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(header(responses.front(), "Tillora-Response"), "ok");
  EXPECT_EQ(body(responses.front()), "\"served by the extension\"");
}

TEST_F(BridgeFixture, RefusedCallsNeverReachTheHandler) {
  send(request("Print_silent"));
  send(request("plugin:webview|print"));
  on_loop([&] { EXPECT_TRUE(handled_.empty()); });
}

TEST_F(BridgeFixture, WrongInvokeKeyIsDroppedWithOneLineThatShowsNoKey) {
  auto request = this->request("print_silent");
  for (auto& [name, value] : request.headers)
    if (name == "Tillora-Invoke-Key") value = "guessed-key-00000000";
  testing::internal::CaptureStderr();
  const auto responses = send(std::move(request));
  const auto errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(responses.empty());
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1) << errors;
  EXPECT_THAT(errors, testing::HasSubstr("invoke key"));
  EXPECT_THAT(errors, testing::Not(testing::HasSubstr(kInvokeKey)));
  EXPECT_THAT(errors, testing::Not(testing::HasSubstr("guessed-key")));
  on_loop([&] { EXPECT_TRUE(handled_.empty()); });
}

TEST_F(BridgeFixture, WrongKeyEndsTheRequestWithoutReadingItsBody) {
  auto request = this->request("print_silent");
  for (auto& [name, value] : request.headers)
    if (name == "Tillora-Invoke-Key") value = "guessed-key-00000000";
  bool read = false;
  request.read_body = [&read](std::size_t) -> Result<std::vector<std::uint8_t>> {
    read = true;
    return std::vector<std::uint8_t>{'['};
  };
  ResponseLog log;
  testing::internal::CaptureStderr();
  on_loop([&] { app_->bridge()->on_scheme_request("ipc", std::move(request), log.responder()); });
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(read);
  EXPECT_TRUE(log.responses().empty());
  EXPECT_EQ(log.dropped(), 1U);
}

TEST_F(BridgeFixture, DroppedCallsInQuickSuccessionWriteOneLine) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 20; ++i) {
    auto request = this->request("print_silent");
    for (auto& [name, value] : request.headers)
      if (name == "Tillora-Invoke-Key") value = "guess-" + std::to_string(i);
    send(std::move(request));
  }
  const auto errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1) << errors;
}

TEST_F(BridgeFixture, BodyIsReadOnceTheHeadersAndKeyPassWithTheCapAsItsLimit) {
  auto request = this->request("smoke_done");
  std::vector<std::size_t> limits;
  request.read_body = [&limits](std::size_t limit) -> Result<std::vector<std::uint8_t>> {
    limits.push_back(limit);
    return std::vector<std::uint8_t>{'{', '}'};
  };
  const auto responses = send(std::move(request));
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(header(responses.front(), "Tillora-Response"), "error");
  EXPECT_EQ(limits, std::vector<std::size_t>{ipc::max_body_bytes});
}

struct BodyFaultCase {
  const char* name;
  std::function<platform::BodyReader()> reader;
  std::string content_type;
  int status;
  std::string body;
};

class BodyFault : public BridgeFixture, public testing::WithParamInterface<BodyFaultCase> {};

TEST_P(BodyFault, IsAnsweredAsAMalformedRequest) {
  auto request = this->request("smoke_done");
  for (auto& [name, value] : request.headers)
    if (name == "Content-Type") value = GetParam().content_type;
  request.read_body = GetParam().reader();
  const auto responses = send(std::move(request));
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses.front().status, GetParam().status);
  EXPECT_EQ(body(responses.front()), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyFault,
    testing::Values(
        BodyFaultCase{"ReadFailsPartWay",
                      [] {
                        return [](std::size_t) -> Result<std::vector<std::uint8_t>> {
                          return fail("reading the request body failed: connection reset");
                        };
                      },
                      "application/json", 500, "reading the request body failed: connection reset"},
        BodyFaultCase{"OneByteOverTheCap",
                      [] { return platform::body_from(std::vector<std::uint8_t>(ipc::max_body_bytes + 1)); },
                      "application/octet-stream", 500, "the request body is larger than 1048576 bytes"},
        BodyFaultCase{"ExactlyTheCap",
                      [] { return platform::body_from(std::vector<std::uint8_t>(ipc::max_body_bytes)); },
                      "application/octet-stream", 200, "\"Command smoke_done not found\""},
        BodyFaultCase{"NumberBeyondADouble",
                      [] { return platform::body_from({'[', '1', 'e', '4', '0', '0', ']'}); }, "application/json",
                      500, "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
        BodyFaultCase{"TypeNotRead",
                      [] {
                        return [](std::size_t) -> Result<std::vector<std::uint8_t>> {
                          ADD_FAILURE() << "a body of a type the bridge does not read was read";
                          return std::vector<std::uint8_t>{};
                        };
                      },
                      "multipart/form-data; boundary=x", 500, "content type multipart/form-data is not implemented"}),
    [](const auto& info) { return info.param.name; });

TEST_F(BridgeFixture, ChannelFetchSkipsThePermissionCheckAndFindsNoChannel) {
  auto with_id = request(std::string(channel_fetch_command));
  with_id.headers.emplace_back("Tillora-Channel-Id", "9");
  const auto found = send(std::move(with_id));
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(header(found.front(), "Tillora-Response"), "error");
  EXPECT_EQ(body(found.front()), "\"channel 9 not found\"");

  const auto missing = send(request(std::string(channel_fetch_command)));
  ASSERT_EQ(missing.size(), 1U);
  EXPECT_EQ(missing.front().status, 500);
  EXPECT_EQ(missing.front().content_type, "text/plain");
  EXPECT_EQ(body(missing.front()), "missing or invalid Tillora-Channel-Id header");
}

TEST_F(BridgeFixture, RequestFromAWebViewThatIsGoneFails) {
  auto request = this->request("print_silent");
  request.webview_label = "closed";
  const auto responses = send(std::move(request));
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses.front().status, 500);
  EXPECT_EQ(body(responses.front()), "failed to acquire webview reference");
}

TEST_F(BridgeFixture, MalformedRequestIsRefusedBeforeTheKeyIsCompared) {
  auto request = this->request("print_silent");
  std::erase_if(request.headers, [](const auto& h) { return h.first == "Tillora-Invoke-Key"; });
  const auto responses = send(std::move(request));
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses.front().status, 500);
  EXPECT_EQ(body(responses.front()), "missing Tillora-Invoke-Key header");
  EXPECT_EQ(header(responses.front(), "Tillora-Response"), std::nullopt);
}

TEST_F(BridgeFixture, NonPostIsAnsweredEvenWithoutAWebView) {
  auto request = this->request("print_silent");
  request.method = "GET";
  request.webview_label = "closed";
  const auto responses = send(std::move(request));
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses.front().status, 405);
}

TEST_F(BridgeFixture, ShellSchemeServesNoPages) {
  ResponseLog log;
  on_loop([&] { app_->bridge()->on_scheme_request("tillora", request("index.html"), log.responder()); });
  const auto responses = log.responses();
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses.front().status, 404);
  EXPECT_EQ(body(responses.front()), "not found");
}

}  // namespace
}  // namespace tillora::bridge::testing_support
