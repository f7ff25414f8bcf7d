#include "platform/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tillora::platform {
namespace {

const std::string kHome = "http://127.0.0.1:28810";
const std::string kHostedPage = kHome + "/till";
const std::string kWidget = "http://127.0.0.1:28811/widget";
const std::string kForeign = "https://signin.example/";

// A sub-frame's page, with the origins of the frames it is in.
struct Shown {
  std::string url;
  std::vector<std::string> ancestors;
};
Shown in_top(std::string url) { return {std::move(url), {kHome}}; }
Shown in_widget(std::string url) { return {std::move(url), {"http://127.0.0.1:28811", kHome}}; }

// A view whose top frame shows `top`, brought there by the shell's first load
// (or by a frame, when `sent`), with the web process reporting its frames.
struct View {
  TopFrameRules rules{kHome};
  std::string top;

  explicit View(std::string page = kHostedPage, bool sent = false) { show(std::move(page), sent); }

  void show(std::string page, bool sent = false) {
    const auto referrer = sent ? kWidget : top;
    rules.navigation_asked({page, NavigationKind::other, false, referrer}, top);
    EXPECT_EQ(rules.judge_top_response(page, top), TopNavigation::allowed) << page;
    rules.top_committed();
    rules.frame_shown(true, page, {});
    top = std::move(page);
  }

  // The user taps a link in the top page.
  void tap_to(std::string page) {
    rules.user_acted(true);
    rules.navigation_asked({page, NavigationKind::link, true, top}, top);
    EXPECT_EQ(rules.judge_top_response(page, top), TopNavigation::allowed) << page;
    rules.top_committed();
    rules.frame_shown(true, page, {});
    top = std::move(page);
  }

  void frame(const Shown& shown) { rules.frame_shown(false, shown.url, shown.ancestors); }

  TopNavigation navigate(const NavigationRequest& request) {
    rules.navigation_asked(request, top);
    return rules.judge_top_response(request.target, top);
  }
};

TEST(TopFrameRules, TheTopLeavesTheHostedPageOnlyWhenItAsked) {
  struct Case {
    const char* name;
    std::vector<Shown> sub_frames;  // pages sub-frames showed since the top page came
    std::optional<bool> act_in_top;       // where the user last pressed, touched or typed
    NavigationRequest request;
    TopNavigation verdict;
  };
  using enum NavigationKind;
  const Case cases[] = {
      {"the hosted page's script", {}, {}, {kForeign, other, false, kHome + "/"}, TopNavigation::allowed},
      {"the hosted page's script beside a foreign widget", {in_top(kWidget)}, {}, {kForeign, other, false, kHome + "/"},
       TopNavigation::allowed},
      {"the hosted page's script beside a hosted page it frames", {in_top(kHome + "/report")}, {},
       {kForeign, other, false, kHome + "/"}, TopNavigation::allowed},
      {"the hosted page's form", {}, {}, {kForeign, form, false, kHostedPage}, TopNavigation::allowed},
      {"a hosted page framed by a widget could have sent it", {in_top(kWidget), in_widget(kHome + "/bounce")}, {},
       {kForeign, other, false, kHome + "/"}, TopNavigation::refused_not_asked},
      {"a hosted blob page framed by a widget", {in_widget("blob:" + kHome + "/5f2c")}, {},
       {kForeign, other, false, kHome + "/"}, TopNavigation::refused_not_asked},
      {"a hosted page in a sandboxed frame's frame", {{kHome + "/bounce", {"null", kHome}}}, {},
       {kForeign, other, false, kHome + "/"}, TopNavigation::refused_not_asked},
      {"a hosted page whose frames were not read", {{kHome + "/bounce", {}}}, {},
       {kForeign, other, false, kHome + "/"}, TopNavigation::refused_not_asked},
      {"a widget's blank page is not the hosted page's", {in_widget("about:blank")}, {},
       {kForeign, other, false, kHome + "/"}, TopNavigation::allowed},
      {"no referrer names no one", {}, {}, {kForeign, other, false, ""}, TopNavigation::refused_not_asked},
      {"a frame's script", {in_top(kWidget)}, {}, {kWidget, other, false, kWidget}, TopNavigation::refused_not_asked},
      {"a look-alike referrer", {}, {}, {kForeign, other, false, "http://127.0.0.1:288101/"},
       TopNavigation::refused_not_asked},
      {"the user's tap on a link in the top", {in_top(kWidget)}, true, {kForeign, link, true, kHome + "/"},
       TopNavigation::allowed},
      {"the user's tap on a link without referrer", {}, true, {kForeign, link, true, ""}, TopNavigation::allowed},
      {"the user's tap in the top beside a widget's hosted page", {in_widget(kHome + "/x")}, true, {kForeign, link, true, ""},
       TopNavigation::allowed},
      {"a gesture after the user's tap in a frame", {in_top(kWidget)}, false, {kWidget, link, true, kWidget},
       TopNavigation::refused_not_asked},
      {"a gesture in a frame without referrer", {in_top(kWidget)}, false, {kWidget, other, true, ""},
       TopNavigation::refused_not_asked},
      {"a gesture the top passed on to a frame", {in_top(kWidget)}, true, {kWidget, other, true, kWidget},
       TopNavigation::refused_not_asked},
      {"a frame's reload of its own address", {in_top(kWidget)}, {}, {kWidget, reload, false, kWidget},
       TopNavigation::refused_not_asked},
      {"a frame's form sent again", {in_top(kWidget)}, {}, {kWidget, form_resubmitted, true, kWidget},
       TopNavigation::refused_not_asked},
      {"a history step to a foreign page", {in_top(kWidget)}, {}, {kForeign, back_forward, false, kHome + "/"},
       TopNavigation::refused_not_asked},
      {"a history step to a foreign page, even in the top's tap handler", {}, true,
       {kForeign, back_forward, true, kHome + "/"}, TopNavigation::refused_not_asked},
      {"a history step to a hosted page", {in_top(kWidget)}, {}, {kHome + "/earlier", back_forward, false, ""},
       TopNavigation::allowed},
      {"a frame sends the top within the hosted origin", {in_top(kWidget)}, {}, {kHome + "/other", other, false, kWidget},
       TopNavigation::allowed},
      {"a file, even from the user's tap", {}, true, {"file:///etc/passwd", link, true, kHome + "/"},
       TopNavigation::refused_scheme},
      {"the shell's scheme", {}, true, {"ipc://localhost/x", link, true, kHome + "/"}, TopNavigation::refused_scheme},
      {"a blob page", {}, true, {"blob:" + kHome + "/u", link, true, kHome + "/"}, TopNavigation::refused_scheme},
  };
  for (const auto& c : cases) {
    View view;
    for (const auto& shown : c.sub_frames) view.frame(shown);
    if (c.act_in_top) view.rules.user_acted(*c.act_in_top);
    EXPECT_EQ(view.navigate(c.request), c.verdict) << c.name;
  }
}

TEST(TopFrameRules, AFramesOwnNavigationsToAnAddressDoNotCountForTheTop) {
  using enum NavigationKind;
  // The widget's tap, reload and history steps at its own address, then the
  // top sent there.
  View view;
  view.frame(in_top(kWidget));
  view.rules.user_acted(false);
  for (const auto& own : {NavigationRequest{kWidget, link, true, kWidget}, NavigationRequest{kWidget, reload, false, kWidget},
                          NavigationRequest{kWidget, back_forward, false, kWidget}})
    view.rules.navigation_asked(own, view.top);
  view.rules.navigation_asked({kWidget, other, false, kWidget}, view.top);
  EXPECT_EQ(view.rules.judge_top_response(kWidget, view.top), TopNavigation::refused_not_asked);

  // The latest navigation to an address is the one judged: the top's own
  // script before a frame's does not carry the frame's.
  view.rules.navigation_asked({kForeign, other, false, kHome + "/"}, view.top);
  view.rules.navigation_asked({kForeign, other, false, kWidget}, view.top);
  EXPECT_EQ(view.rules.judge_top_response(kForeign, view.top), TopNavigation::refused_not_asked);

  // A response no navigation was asked for is nobody's.
  EXPECT_EQ(view.rules.judge_top_response("https://unasked.example/", view.top), TopNavigation::refused_not_asked);
  // Each navigation is answered once.
  view.rules.navigation_asked({kForeign, other, false, kHome + "/"}, view.top);
  EXPECT_EQ(view.rules.judge_top_response(kForeign, view.top), TopNavigation::allowed);
  EXPECT_EQ(view.rules.judge_top_response(kForeign, view.top), TopNavigation::refused_not_asked);
}

TEST(TopFrameRules, AHostedPageAFrameSentTheTopToLeavesOnlyByTheUsersTap) {
  using enum NavigationKind;
  View view;
  view.show(kHome + "/bounce?to=signin", true);
  // An open redirect of the hosted application, by script or by a refresh.
  EXPECT_EQ(view.navigate({kForeign, other, false, kHome + "/"}), TopNavigation::refused_not_asked);
  // Nor through a second hosted page it sends the window to by script.
  view.show(kHome + "/bounce-again");
  EXPECT_EQ(view.navigate({kForeign, other, false, kHome + "/"}), TopNavigation::refused_not_asked);
  // A page the user went to from there is the top's own again.
  view.tap_to(kHome + "/till");
  EXPECT_EQ(view.navigate({kForeign, other, false, kHome + "/"}), TopNavigation::allowed);

  view.show(kHome + "/bounce?to=signin", true);
  view.rules.user_acted(true);
  EXPECT_EQ(view.navigate({kForeign, link, true, kHome + "/"}), TopNavigation::allowed);
}

TEST(TopFrameRules, AHostedSubFrameCountsUntilTheNextTopPage) {
  using enum NavigationKind;
  View view;
  view.frame(in_widget(kHome + "/bounce"));
  // Gone from the page or not: it may have started a navigation before it went.
  view.frame(in_top(kWidget));
  EXPECT_EQ(view.navigate({kForeign, other, false, kHome + "/"}), TopNavigation::refused_not_asked);
  // The next page the script brings may be the sub-frame's doing too; the
  // one the user taps to is the top's, with frames of its own.
  view.show(kHome + "/next");
  EXPECT_EQ(view.navigate({kForeign, other, false, kHome + "/"}), TopNavigation::refused_not_asked);
  view.tap_to(kHome + "/after");
  EXPECT_EQ(view.navigate({kForeign, other, false, kHome + "/"}), TopNavigation::allowed);
}

TEST(TopFrameRules, WithoutReportsFromTheWebProcessTheHostedPageStays) {
  using enum NavigationKind;
  TopFrameRules rules{kHome};
  rules.navigation_asked({kHostedPage, other, false, ""}, "");
  ASSERT_EQ(rules.judge_top_response(kHostedPage, ""), TopNavigation::allowed);
  rules.top_committed();
  rules.navigation_asked({kForeign, other, false, kHome + "/"}, kHostedPage);
  EXPECT_EQ(rules.judge_top_response(kForeign, kHostedPage), TopNavigation::refused_not_asked);
  rules.navigation_asked({kForeign, link, true, kHome + "/"}, kHostedPage);
  EXPECT_EQ(rules.judge_top_response(kForeign, kHostedPage), TopNavigation::refused_not_asked);
}

TEST(TopFrameRules, OnlyTheHostedPageIsKept) {
  using enum NavigationKind;
  // The first page, and whatever a foreign top page does once the user went there.
  TopFrameRules rules{kHome};
  rules.navigation_asked({kWidget, other, false, ""}, "");
  EXPECT_EQ(rules.judge_top_response(kWidget, ""), TopNavigation::allowed);
  rules.top_committed();
  rules.navigation_asked({kForeign, back_forward, false, ""}, kWidget);
  EXPECT_EQ(rules.judge_top_response(kForeign, kWidget), TopNavigation::allowed);
  rules.top_committed();
  // The hosted page it sends the window to is the top's own, and leaves again.
  rules.frame_shown(true, kForeign, {});
  rules.navigation_asked({kHostedPage, other, false, kForeign}, kForeign);
  EXPECT_EQ(rules.judge_top_response(kHostedPage, kForeign), TopNavigation::allowed);
  rules.top_committed();
  rules.frame_shown(true, kHostedPage, {});
  rules.navigation_asked({kForeign, other, false, kHome + "/"}, kHostedPage);
  EXPECT_EQ(rules.judge_top_response(kForeign, kHostedPage), TopNavigation::allowed);
}

TEST(TopFrameRules, TheWebProcessEndingForgetsWhatItAsked) {
  using enum NavigationKind;
  View view;
  view.rules.navigation_asked({kForeign, other, false, kHome + "/"}, view.top);
  view.rules.start_over();
  EXPECT_EQ(view.rules.judge_top_response(kForeign, view.top), TopNavigation::refused_not_asked);
}

}  // namespace
}  // namespace tillora::platform
