// Posted calls whose backend names the frame that sent them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge_fixture.hpp"

namespace tillora::bridge::testing_support {
namespace {

struct SenderCase {
  const char* name;
  platform::ScriptMessageSender sender;
  std::string page_url;  // the web view's committed top page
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
  EXPECT_EQ(evaluated_scripts(), c.scripts);
}

const std::string kNotFound = R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command smoke_done not found"))";
const std::string kRefused = R"(window.__TILLORA_BRIDGE__.runCallback(6, "Command smoke_done not allowed by ACL"))";

INSTANTIATE_TEST_SUITE_P(
    Senders, PostedSender,
    testing::Values(
        // The bridge is never in a sub-frame, so its call is no one's to answer,
        // whatever its origin and however the top page stands.
        SenderCase{"SubFrameOfTheHostedOrigin", {false, kHostedOrigin}, std::string(kHostedOrigin) + "/", {}},
        SenderCase{"SubFrameOfAnotherOrigin", {false, kForeignOrigin}, std::string(kHostedOrigin) + "/", {}},
        // A named sender outweighs the top page the view shows.
        SenderCase{"ForeignSenderOnTheHostedPage", {true, kForeignOrigin}, std::string(kHostedOrigin) + "/",
                   {kRefused}},
        SenderCase{"HostedSenderWhileTheViewMovesOn", {true, kHostedOrigin}, std::string(kForeignOrigin) + "/",
                   {kNotFound}},
        // Told only that it is the main frame, the committed top page decides.
        SenderCase{"MainFrameWithoutOrigin", {true, std::nullopt}, std::string(kForeignOrigin) + "/", {kRefused}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tillora::bridge::testing_support
