// A window guarded as the shell guards it keeps the top frame to the hosted
// page: a frame of another origin cannot send it away, while the top page's
// own link and script still can; no second window opens; a download the
// page's script starts without a tap is never saved, one on a tap is.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/integration/gtk/guarded_window.hpp"

namespace tillora::platform::gtk::testing {
namespace {

// What became of a navigation to one address: it committed, or it failed.
struct Outcome {
  std::string target;
  std::optional<bool> committed;

  static void on_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* outcome = static_cast<Outcome*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_COMMITTED && uri && outcome->target == uri) outcome->committed = true;
  }
  static gboolean on_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
    auto* outcome = static_cast<Outcome*>(data);
    if (uri && outcome->target == uri) outcome->committed = false;
    return FALSE;
  }
};

class WebViewGuards : public GuardedWindow {
 protected:
  void SetUp() override {
    foreign_.serve("/landing", {"<!doctype html><title>landing</title>"});
    foreign_.serve("/bust", {"<!doctype html><script>top.location.href = '" + foreign_.url("/landing") + "'</script>"});
  }

  // Opens the page, taps it if asked, and waits for what became of the
  // navigation to `target`.
  std::optional<bool> outcome_of(const std::string& page, const std::string& target, bool tapped) {
    Outcome outcome{target, std::nullopt};
    open(hosted_.url(page));
    g_signal_connect(handle_->view, "load-changed", G_CALLBACK(Outcome::on_changed), &outcome);
    g_signal_connect(handle_->view, "load-failed", G_CALLBACK(Outcome::on_failed), &outcome);
    if (tapped) tap_when_shown();
    EXPECT_TRUE(spin_until([&] { return outcome.committed.has_value(); })) << "nothing became of " << target;
    g_signal_handlers_disconnect_by_data(handle_->view, &outcome);
    return outcome.committed;
  }

  void tap_when_shown() {
    EXPECT_TRUE(spin_until([&] { return title() == "home" && settled(); })) << title();
    tap();
  }

  PageServer hosted_;
  PageServer foreign_;
};

struct NavigationCase {
  const char* name;
  std::string body;  // of the hosted page, titled "home"
  bool tapped;
  bool leaves;
};

void PrintTo(const NavigationCase& c, std::ostream* out) { *out << c.name; }

class TopFrameNavigation : public WebViewGuards, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(TopFrameNavigation, TheTopFrameLeavesOnlyWhenItAsks) {
  const auto& c = GetParam();
  std::string body = c.body;
  for (std::size_t at; (at = body.find("FOREIGN")) != std::string::npos;) body.replace(at, 7, foreign_.origin());
  hosted_.serve("/", {"<!doctype html><title>home</title>" + body});
  const auto landed = outcome_of("/", foreign_.url("/landing"), c.tapped);
  ASSERT_TRUE(landed.has_value());
  EXPECT_EQ(*landed, c.leaves);
  const std::string shown = c.leaves ? "landing" : "home";
  EXPECT_TRUE(spin_until([&] { return settled() && title() == shown; })) << title();
  EXPECT_EQ(uri(), c.leaves ? foreign_.url("/landing") : hosted_.url("/"));
}

INSTANTIATE_TEST_SUITE_P(
    Navigations, TopFrameNavigation,
    ::testing::Values(
        NavigationCase{"FrameOfAnotherOriginSendsTheTopAway", "<iframe src='FOREIGN/bust'></iframe>", false, false},
        NavigationCase{"TopPagesOwnLinkTapped",
                       "<a href='FOREIGN/landing' style='display:block;height:100vh'>out</a>", true, true},
        NavigationCase{"TopPagesOwnScript", "<script>location.href = 'FOREIGN/landing'</script>", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebViewGuards, AskingForASecondWindowOpensNone) {
  // On a tap, so that the engine's own pop-up rule lets the request through to the shell.
  hosted_.serve("/", {"<!doctype html><title>home</title><a style='display:block;height:100vh' "
                      "onclick=\"event.preventDefault(); document.title = window.open('" +
                      foreign_.url("/landing") + "') ? 'opened' : 'refused'\" href='#'>open</a>"});
  open(hosted_.url("/"));
  tap_when_shown();
  ASSERT_TRUE(spin_until([&] { return title() != "home"; }));
  EXPECT_EQ(title(), "refused");
  EXPECT_FALSE(foreign_.asked_for("/landing"));
}

struct DownloadCase {
  const char* name;
  std::string body;  // of the hosted page, titled "home"
  bool tapped;
  bool saved;
};

void PrintTo(const DownloadCase& c, std::ostream* out) { *out << c.name; }

class ScriptedDownload : public WebViewGuards, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(ScriptedDownload, SavedOnlyOnATap) {
  const auto& c = GetParam();
  const std::string file = "total,9.30\n";
  hosted_.serve("/receipt.csv", {file, "text/csv", {{"Content-Disposition", "attachment; filename=receipt.csv"}}});
  hosted_.serve("/", {"<!doctype html><title>home</title>" + c.body});
  open(hosted_.url("/"));
  if (c.tapped) tap_when_shown();
  // The engine tells of a download it was let start only after the page's
  // load of it has ended; the shell's refusal is told at once.
  const std::string refusal = "refused a download from " + hosted_.origin();
  ASSERT_TRUE(spin_until([&] {
    return process_output().find(refusal) != std::string::npos || (downloads_.started > 0 && downloads_.ended());
  }));
  EXPECT_EQ(process_output().find(refusal) != std::string::npos, !c.saved);
  EXPECT_EQ(downloads_.started, c.saved ? 1 : 0);
  g_autofree char* contents = nullptr;
  const bool landed = g_file_get_contents(download_path("receipt.csv").c_str(), &contents, nullptr, nullptr);
  EXPECT_EQ(landed, c.saved);
  EXPECT_EQ(downloads_.saved(), c.saved ? 1 : 0);
  if (landed) {
    EXPECT_EQ(contents, file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, ScriptedDownload,
    ::testing::Values(
        DownloadCase{"ByTheTopPagesScript", "<script>location.href = '/receipt.csv'</script>", false, false},
        DownloadCase{"OnATapOfTheTopPagesLink", "<a href='/receipt.csv' style='display:block;height:100vh'>export</a>",
                     true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tillora::platform::gtk::testing
