// Calls posted through the script-message channel, answered by scripts run in
// the calling page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/js/bridge_script.hpp"
#include "tests/unit/bridge/bridge_fixture.hpp"

namespace tillora::bridge::testing_support {
namespace {

// Feeds raw message text to the bridge as if window "main" had posted it, and reads the answer
// back from the scripts evaluated in that page.
class PostedCall : public BridgeFixture {
 protected:
  // The handler runs on the loop thread, and flush lets queued answers go out before the caller
  // looks at the evaluated scripts.
  void post(const std::string& text) {
    on_loop([&] { app_->bridge()->on_script_message("main", text, {}); });
    flush();
  }
};

// Only a page without the bridge posts text that is no call: none of it may
// reach the page, its console included, and nothing is served.
TEST_F(PostedCall, TextThatIsNoCallIsDroppedWithoutAWordToThePage) {
  // Starts from a well-formed call and removes only the key, so the missing key alone explains the
  // drop.
  auto keyless = nlohmann::json::parse(posted("print_silent", 1, 2));
  keyless.erase("__TILLORA_INVOKE_KEY__");
  for (const std::string& text : {std::string("{\"cmd\":"), std::string("not json </script>"), keyless.dump()}) {
    post(text);
    EXPECT_THAT(evaluated_scripts(), testing::IsEmpty()) << text;
  }
  // Read on the loop, where the handlers run, so the check does not race with them.
  on_loop([&] { EXPECT_TRUE(handled_.empty()); });
}

struct PostedOutcome {
  const char* name;
  std::string command;
  std::string script;  // callback 5 settles, error 6 rejects
  std::string page_url = "http://127.0.0.1:47810/";
};

class PostedCallOutcome : public PostedCall, public testing::WithParamInterface<PostedOutcome> {};

TEST_P(PostedCallOutcome, RunsTheMatchingCallback) {
  // The address must be set before posting, because the call is judged by what the window shows at
  // that time.
  on_loop([&] { backend_->window_state("main")->url = GetParam().page_url; });
  post(posted(GetParam().command, 5, 6));
  // ElementsAre with one item also fails if a second script ran, so each call settles exactly
  // once.
  EXPECT_THAT(evaluated_scripts(), testing::ElementsAre(GetParam().script));
}

// "not found" and "not allowed by ACL" tell two stages apart: smoke_done passes the permission
// check on port 47810 but has no handler, while the same command from port 47811 is refused before
// a handler is sought. Success runs callback 5, each kind of failure callback 6.
INSTANTIATE_TEST_SUITE_P(
    Commands, PostedCallOutcome,
    testing::Values(
        PostedOutcome{"NotServed", "smoke_done",
                      R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command smoke_done not found"))"},
        PostedOutcome{"Refused", "plugin:webview|print",
                      R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command plugin:webview|print not allowed by ACL"))"},
        PostedOutcome{"ExtensionServes", "plugin:till-test|known",
                      R"(window.__TILLORA_BRIDGE__.runCallback(5, "served by the extension"))"},
        // The calling page is the web view's current address, not anything the message claims.
        PostedOutcome{"ForeignPage", "smoke_done",
                      R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command smoke_done not allowed by ACL"))",
                      "http://127.0.0.1:47811/"},
        PostedOutcome{"ChannelFetchWithoutId", std::string(channel_fetch_command),
                      R"(window.__TILLORA_BRIDGE__.runCallback(6, "missing or invalid Tillora-Channel-Id header"))"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PostedCall, AnswerFromAWorkerRunsOnceInThePage) {
  on_loop([&] { app_->bridge()->on_script_message("main", posted("print_silent", 5, 6), {}); });
  // Waiting comes before flush; otherwise flush could finish before the worker has handed in its
  // answer, and the list would be empty.
  worker_answered_.get_future().wait();
  flush();
  EXPECT_THAT(evaluated_scripts(), testing::ElementsAre(R"(window.__TILLORA_BRIDGE__.runCallback(5, "printed"))"));
}

TEST_F(PostedCall, WrongKeyIsDroppedWithoutAScript) {
  // Capture has to begin before the post, since the message is logged while it is being handled.
  testing::internal::CaptureStderr();
  post(posted("print_silent", 5, 6, "guessed-key-00000000"));
  const auto errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(evaluated_scripts().empty());
  // One line is logged for the dropped call, and neither the real key nor the one that was sent
  // may appear in it.
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1) << errors;
  EXPECT_THAT(errors, testing::Not(testing::HasSubstr(kInvokeKey)));
  EXPECT_THAT(errors, testing::Not(testing::HasSubstr("guessed-key")));
}

// The text "{" is not valid JSON either, so the call must end quietly whichever of the two
// problems is noticed first.
TEST_F(PostedCall, MessageFromAWebViewThatIsGoneIsIgnored) {
  on_loop([&] { app_->bridge()->on_script_message("closed", "{", {}); });
  flush();
  EXPECT_TRUE(evaluated_scripts().empty());
}

}  // namespace
}  // namespace tillora::bridge::testing_support
