#include "platform/download_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tillora::platform {
namespace {

const std::string kHome = "http://127.0.0.1:28810";
const std::string kTop = kHome + "/till";
const std::string kExport = kHome + "/exports/day.csv?day=today";
const std::string kForeign = "http://127.0.0.1:28811";

NavigationRequest tap_on(const std::string& target, NavigationKind kind = NavigationKind::link) {
  return {target, kind, true, kTop};
}

TEST(DownloadRules, SavesOnlyTheTopHostedPagesOwnFileOnTheUsersAct) {
  struct Case {
    const char* name;
    std::string window = "main";
    std::string top = kTop;
    std::string url = kExport;
    NavigationKind kind = NavigationKind::link;
    bool gesture = true;
    bool by_top = true;
    bool saved = true;
  };
  const Case cases[] = {
      {.name = "link tapped in the top page"},
      {.name = "form sent from the top page", .kind = NavigationKind::form},
      {.name = "the engine names no kind", .kind = NavigationKind::other},
      {.name = "blob the hosted page made", .url = "blob:" + kHome + "/5b1c0a44"},
      {.name = "no gesture behind it", .gesture = false, .saved = false},
      {.name = "asked by a frame", .by_top = false, .saved = false},
      {.name = "reload", .kind = NavigationKind::reload, .saved = false},
      {.name = "history step", .kind = NavigationKind::back_forward, .saved = false},
      {.name = "resent form", .kind = NavigationKind::form_resubmitted, .saved = false},
      {.name = "another window", .window = "receipt-preview", .saved = false},
      {.name = "foreign top page", .top = kForeign + "/landing", .saved = false},
      {.name = "no top page yet", .top = "", .saved = false},
      {.name = "file of another origin", .url = kForeign + "/day.csv", .saved = false},
      {.name = "blob of another origin", .url = "blob:" + kForeign + "/5b1c0a44", .saved = false},
      {.name = "data address", .url = "data:text/csv,a,b", .saved = false},
      {.name = "same host on another port", .url = "http://127.0.0.1:28812/day.csv", .saved = false},
  };
  for (const auto& c : cases) {
    DownloadRules rules(kHome);
    rules.navigation_asked({c.url, c.kind, c.gesture, kTop}, c.by_top);
    EXPECT_EQ(rules.would_save(c.window, c.top, c.url), c.saved) << c.name;
    EXPECT_EQ(rules.may_save(c.window, c.top, c.url), c.saved) << c.name;
  }
}

TEST(DownloadRules, AFileNoNavigationAskedForIsRefused) {
  DownloadRules rules(kHome);
  EXPECT_FALSE(rules.may_save("main", kTop, kExport));
  rules.navigation_asked(tap_on(kHome + "/exports/other.csv"), true);
  EXPECT_FALSE(rules.may_save("main", kTop, kExport));
}

TEST(DownloadRules, TheLatestNavigationToTheAddressDecides) {
  DownloadRules tapped_then_scripted(kHome);
  tapped_then_scripted.navigation_asked(tap_on(kExport), true);
  tapped_then_scripted.navigation_asked({kExport, NavigationKind::link, false, kTop}, true);
  EXPECT_FALSE(tapped_then_scripted.may_save("main", kTop, kExport));

  DownloadRules framed_then_tapped(kHome);
  framed_then_tapped.navigation_asked(tap_on(kExport), false);
  framed_then_tapped.navigation_asked(tap_on(kExport), true);
  EXPECT_TRUE(framed_then_tapped.may_save("main", kTop, kExport));
}

TEST(DownloadRules, OneActLetsOneDownloadThrough) {
  DownloadRules rules(kHome);
  rules.navigation_asked(tap_on(kExport), true);
  // The response is judged first, then the download it became.
  EXPECT_TRUE(rules.would_save("main", kTop, kExport));
  EXPECT_TRUE(rules.may_save("main", kTop, kExport));
  EXPECT_FALSE(rules.may_save("main", kTop, kExport));
  EXPECT_FALSE(rules.would_save("main", kTop, kExport));
}

TEST(DownloadRules, ARefusedDownloadUsesTheActUpToo) {
  DownloadRules rules(kHome);
  rules.navigation_asked(tap_on(kExport), true);
  EXPECT_FALSE(rules.may_save("receipt-preview", kTop, kExport));
  EXPECT_FALSE(rules.may_save("main", kTop, kExport));
}

TEST(DownloadRules, NavigationsOfAnEndedContentProcessAreForgotten) {
  DownloadRules rules(kHome);
  rules.navigation_asked(tap_on(kExport), true);
  rules.start_over();
  EXPECT_FALSE(rules.may_save("main", kTop, kExport));
}

TEST(DownloadRules, OnlyTheLatestNavigationsAreKept) {
  DownloadRules rules(kHome);
  rules.navigation_asked(tap_on(kExport), true);
  for (int i = 0; i < 31; ++i) rules.navigation_asked(tap_on(kHome + "/page" + std::to_string(i)), true);
  EXPECT_TRUE(rules.would_save("main", kTop, kExport)) << "32 are kept";
  rules.navigation_asked(tap_on(kHome + "/one-more"), true);
  EXPECT_FALSE(rules.would_save("main", kTop, kExport));
}

}  // namespace
}  // namespace tillora::platform
