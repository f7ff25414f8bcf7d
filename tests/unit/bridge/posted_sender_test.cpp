// Posted calls whose backend names the frame that sent them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/bridge/bridge_fixture.hpp"

namespace tillora::bridge::testing_support {
namespace {

struct SenderCase {
  const char* name;
  platform::ScriptMessageSender sender;
  std::string page_url;  // the web view's committed top page
  bool served;           // passed the permission check to the command handler
  std::vector<std::string> scripts;
};

class PostedSender : public BridgeFixture, public testing::WithParamInterface<SenderCase> {};

TEST_P(PostedSender, JudgesTheCallByItsSender) {
  const auto& c = GetParam();
  on_loop([&] {
    backend_->window_state("main")->url = c.page_url;
    app_->bridge()->on_script_message("main", posted("smoke_done", 5, 6), c.sender);
  });
  flush();
  on_loop([&] { EXPECT_EQ(handled_.size(), c.served ? 1U : 0U); });
  EXPECT_EQ(evaluated_scripts(), c.scripts);
}

const std::string kNotFound = R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command smoke_done not found"))";
const std::string kRefused = R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command smoke_done not allowed by ACL"))";

INSTANTIATE_TEST_SUITE_P(
    Senders, PostedSender,
    testing::Values(
        // The bridge is never in a sub-frame, so its call is no one's to answer,
        // whatever its origin and however the top page stands.
        SenderCase{"SubFrameOfTheHostedOrigin", {false, kHostedOrigin}, std::string(kHostedOrigin) + "/", false, {}},
        SenderCase{"SubFrameOfAnotherOrigin", {false, kForeignOrigin}, std::string(kHostedOrigin) + "/", false, {}},
        SenderCase{"HostedSenderOnTheHostedPage", {true, kHostedOrigin}, std::string(kHostedOrigin) + "/x", true,
                   {kNotFound}},
        // A named sender outweighs the top page the view shows; its answer
        // goes only to a view still showing the sender's origin.
        SenderCase{"ForeignSenderOnTheHostedPage", {true, kForeignOrigin}, std::string(kHostedOrigin) + "/", false,
                   {}},
        SenderCase{"HostedSenderWhileTheViewShowsAnotherOrigin", {true, kHostedOrigin},
                   std::string(kForeignOrigin) + "/", true, {}},
        // Told only that it is the main frame, the committed top page decides.
        SenderCase{"MainFrameWithoutOrigin", {true, std::nullopt}, std::string(kForeignOrigin) + "/", false,
                   {kRefused}}),
    [](const auto& info) { return info.param.name; });

TEST_F(BridgeFixture, AnswerIsNotRunInAPageOfAnotherOrigin) {
  // The extension answers at once; its answer reaches the page from the loop,
  // after the view has moved on to another origin.
  on_loop([&] {
    backend_->window_state("main")->url = std::string(kHostedOrigin) + "/";
    app_->bridge()->on_script_message("main", posted("plugin:till-test|known", 5, 6), {});
    backend_->window_state("main")->url = std::string(kForeignOrigin) + "/";
  });
  flush();
  EXPECT_TRUE(evaluated_scripts().empty());
  on_loop([&] {
    backend_->window_state("main")->url = std::string(kHostedOrigin) + "/later";
    app_->bridge()->on_script_message("main", posted("plugin:till-test|known", 5, 6), {});
  });
  flush();
  EXPECT_EQ(evaluated_scripts(),
            (std::vector<std::string>{R"(window.__TILLORA_BRIDGE__.runCallback(5, "served by the extension"))"}));
}

}  // namespace
}  // namespace tillora::bridge::testing_support
