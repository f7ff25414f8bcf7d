/*
 * Tests the decision that grants or refuses a page's command call, comparing either the exact list
 * of entries that granted it or the exact refusal text. Tables go through PermissionCheck::create,
 * which parses their patterns and can fail; after that a call is decided from the command name,
 * the page's local or remote class, its URL, and the window and web-view labels. The earlier tests
 * take the tables as built for an origin, while the PermissionFixture tests edit them first, so
 * each edit has to come before the check is created.
 */
#include "bridge/permissions/permission_check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bridge/permissions/page_origin.hpp"
#include "config/permission_tables.hpp"

namespace tillora::bridge::permissions {
namespace {

using platform::ExecutionContext;
using platform::GrantEntry;

constexpr const char* kHosted = "https://app.tillora.example";
const std::vector<std::string> kSchemes = {"ipc", "tillora"};

// The fields are context, URL pattern, window patterns and web-view patterns. A local entry leaves
// the URL pattern empty because the page's class already decides; a remote entry with an empty one
// makes construction fail.
const GrantEntry kLocalMain{ExecutionContext::local, "", {"main"}, {}};
const GrantEntry kRemoteMain{ExecutionContext::remote, kHosted, {"main"}, {}};

// The command is echoed byte for byte, stray blanks included: "print_silent " keeps its trailing
// space, and an empty command leaves two spaces after "Command".
std::string refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

PermissionCheck make_check(const platform::PermissionTables& tables) {
  auto check = PermissionCheck::create(tables);
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and so need a void
  // function.
  EXPECT_TRUE(check) << check.error();
  return std::move(*check);
}

// A call as the bridge makes it: the page is classed against the build's
// frontend origin, then checked; the web view carries the window's label.
Result<std::vector<GrantEntry>> call(const PermissionCheck& check, std::string_view command, std::string_view page,
                                     std::string_view window, std::string_view frontend = kHosted) {
  // The class depends on the frontend argument, not on the table. Passing another frontend
  // therefore turns the hosted pages remote while the grants stay the same.
  const CallingPage calling{is_local_page(page, frontend, kSchemes), std::string(page)};
  return check.check(command, calling, window, window);
}

struct Page {
  const char* url;
  bool local;  // classed local: the hosted origin, or a scheme the shell serves
};
// granted means that the table lists the name for a local page in window "main"; the other two
// conditions still have to hold.
struct Command {
  const char* name;
  bool granted;
};
struct Label {
  const char* name;
  bool main;
};

// The foreign addresses carry the hosted name where a text search would find it: as a prefix of a
// longer host, as user info before "@", in the query and in the fragment. Port 443 is the https
// default and so the same origin as no port, while 8443, http and wss each make a different one.
constexpr std::array kPages = {
    Page{"https://app.tillora.example", true},
    Page{"https://app.tillora.example/", true},
    Page{"https://app.tillora.example:443/pos/till?shift=2#receipt", true},
    Page{"https://APP.Tillora.EXAMPLE/", true},
    Page{"tillora://localhost/index.html", true},
    Page{"ipc://localhost/print_silent", true},
    Page{"https://evil.test/", false},
    Page{"https://app.tillora.example.evil.test/", false},
    Page{"https://app.tillora.example@evil.test/", false},
    Page{"https://evil.test/#app.tillora.example", false},
    Page{"https://evil.test/?next=https://app.tillora.example", false},
    Page{"https://app.tillora.example:8443/", false},
    Page{"http://app.tillora.example/", false},
    Page{"wss://app.tillora.example/", false},
    Page{"tillora://evil.test/", true},
    Page{"not a url", false},
    Page{"", false},
};

// Names are compared exactly, so a change of case, a blank, a tab or a hyphen for the underscore
// is enough to be refused. Putting "plugin:" before a granted name does not carry its grant over
// either.
constexpr std::array kCommands = {
    Command{"print_silent", true},
    Command{"smoke_done", true},
    Command{"smoke_log", true},
    Command{"Print_silent", false},
    Command{"PRINT_SILENT", false},
    Command{"print_silent ", false},
    Command{"print_silent\t", false},
    Command{" print_silent", false},
    Command{"print-silent", false},
    Command{"smoke", false},
    Command{"unknown_command", false},
    Command{"", false},
    Command{"plugin:window-state|save_window_state", false},
    Command{"plugin:window-state|restore_state", false},
    Command{"plugin:window-state|filename", false},
    Command{"plugin:webview|print", false},
    Command{"plugin:window|close", false},
    Command{"plugin:window|set_size", false},
    Command{"plugin:event|listen", false},
    Command{"plugin:event|emit", false},
    Command{"plugin:app|version", false},
    Command{"plugin:path|resolve_directory", false},
    Command{"plugin:menu|new", false},
    Command{"plugin:print_silent", false},
    Command{"plugin:__app-acl__|print_silent", false},
    Command{"plugin:__TILLORA_CHANNEL__|fetchx", false},
};

// Window labels are matched with case and blanks counting; the empty label matches nothing in the
// built table.
constexpr std::array kLabels = {Label{"main", true}, Label{"Main", false}, Label{"main ", false}, Label{"other", false},
                                Label{"", false}};

// Runs the full product of 17 pages, 26 commands and 5 labels, 2210 calls. Seven local pages,
// three granted commands and one label make 21 that succeed; the remaining 2189 must give the
// refusal text.
TEST(PermissionDecision, OnlyTheHostedApplicationInMainMayCallTheDeclaredCommands) {
  const auto check = make_check(config::build_permission_tables(kHosted));
  for (const Page& page : kPages)
    for (const Command& command : kCommands)
      for (const Label& label : kLabels) {
        // With three nested loops a bare failure would not tell which combination broke, so the
        // trace names all three. Quotes make trailing blanks and empty strings visible.
        SCOPED_TRACE(testing::Message() << "page '" << page.url << "' command '" << command.name << "' window '"
                                        << label.name << "'");
        const auto result = call(check, command.name, page.url, label.name);
        if (page.local && command.granted && label.main) {
          ASSERT_TRUE(result) << result.error();
          // print_silent also has a remote entry for this same origin, yet a local page gets the
          // local entry alone: context is compared before any URL could match.
          EXPECT_EQ(*result, std::vector<GrantEntry>{kLocalMain});
        } else {
          ASSERT_FALSE(result);
          EXPECT_EQ(result.error(), refusal(command.name));
        }
      }
}

TEST(PermissionDecision, HostedPagesClassedRemoteGoThroughTheRemoteEntry) {
  // Seen from a build whose frontend is elsewhere, the hosted origin's pages
  // are remote: only print_silent has a remote entry.
  const auto check = make_check(config::build_permission_tables(kHosted));
  const char* frontend = "http://127.0.0.1:47810";
  for (const char* page : {"https://app.tillora.example/", "https://app.tillora.example/pos?x=1#y",
                           "https://app.tillora.example:443/", "https://App.Tillora.Example/"}) {
    SCOPED_TRACE(page);
    // Guards the premise. Were the page classed local, print_silent would be granted through the
    // local entry and the remote one would go untested.
    ASSERT_FALSE(is_local_page(page, frontend, kSchemes));
    const auto printed = call(check, "print_silent", page, "main", frontend);
    ASSERT_TRUE(printed) << printed.error();
    // The upper-case host and the explicit :443 still match the remote pattern, since URL and
    // pattern are compared in canonical form.
    EXPECT_EQ(*printed, std::vector<GrantEntry>{kRemoteMain});
    EXPECT_EQ(call(check, "print_silent", page, "other", frontend).error(), refusal("print_silent"));
    // The local grant for smoke_done exists in this table but does not help a remote page.
    EXPECT_EQ(call(check, "smoke_done", page, "main", frontend).error(), refusal("smoke_done"));
    EXPECT_EQ(call(check, "smoke_log", page, "main", frontend).error(), refusal("smoke_log"));
  }
  // These are remote pages too, but each misses the remote pattern: by port, by scheme, and twice
  // by having evil.test as the real host.
  for (const char* page : {"https://app.tillora.example:8443/", "http://app.tillora.example/",
                           "https://app.tillora.example.evil.test/", "https://app.tillora.example@evil.test/"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(call(check, "print_silent", page, "main", frontend).error(), refusal("print_silent"));
  }
}

TEST(PermissionDecision, TheLoopbackBuildOriginWorksTheSameWay) {
  const char* origin = "http://127.0.0.1:47810";
  const auto check = make_check(config::build_permission_tables(origin));
  EXPECT_TRUE(call(check, "print_silent", "http://127.0.0.1:47810/", "main", origin));
  EXPECT_TRUE(call(check, "smoke_log", "http://127.0.0.1:47810/demo?x", "main", origin));
  EXPECT_FALSE(call(check, "print_silent", "http://127.0.0.1:47811/", "main", origin));
  EXPECT_FALSE(call(check, "print_silent", "http://localhost:47810/", "main", origin));
  EXPECT_FALSE(call(check, "print_silent", "https://127.0.0.1:47810/", "main", origin));
}

// This command passes for foreign pages, unparsable URLs and unknown windows alike.
TEST(PermissionDecision, ChannelDataFetchIsNeverRefused) {
  const auto check = make_check(config::build_permission_tables(kHosted));
  for (const Page& page : kPages)
    for (const Label& label : kLabels) {
      const auto result = call(check, kChannelFetchCommand, page.url, label.name);
      ASSERT_TRUE(result) << page.url << " in '" << label.name << "': " << result.error();
      // Success with an empty list means the call went through without any entry granting it,
      // which callers must tell apart from a refusal, where there is an error instead of a list.
      EXPECT_TRUE(result->empty());
    }
}

// A small table for the rules the compiled-in one does not exercise.
class PermissionFixture : public testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so edits to the tables do not reach the
  // next one.
  platform::PermissionTables tables = config::build_permission_tables(kHosted);
};

TEST_F(PermissionFixture, DenyRefusesWhereAllowMatchesWhateverTheLabels) {
  // The deny entry names a window that never calls: labels play no part in
  // denying, only the page's context does.
  tables.deny["print_silent"] = {GrantEntry{ExecutionContext::local, "", {"nowhere"}, {}}};
  tables.deny["smoke_done"] = {GrantEntry{ExecutionContext::remote, kHosted, {"nowhere"}, {}}};
  const auto check = make_check(tables);
  const char* remote_frontend = "http://127.0.0.1:47810";

  EXPECT_EQ(call(check, "print_silent", "https://app.tillora.example/", "main").error(), refusal("print_silent"));
  // The same URL as in the line above, now classed remote: the local deny entry no longer applies
  // and the table's remote grant lets it through.
  EXPECT_TRUE(call(check, "print_silent", "https://app.tillora.example/", "main", remote_frontend))
      << "a local deny entry must not refuse a remote page";

  EXPECT_TRUE(call(check, "smoke_done", "https://app.tillora.example/", "main"))
      << "a remote deny entry must not refuse a local page";
  // Without a remote grant smoke_done would be refused to a remote page anyway. Adding one leaves
  // the deny entry as the only reason for the refusal, so the test proves that deny wins over a
  // matching allow.
  tables.allow["smoke_done"].push_back(kRemoteMain);
  const auto with_remote_grant = make_check(tables);
  EXPECT_EQ(call(with_remote_grant, "smoke_done", "https://app.tillora.example/", "main", remote_frontend).error(),
            refusal("smoke_done"));
  // Deny entries are kept by command, so those for print_silent and smoke_done leave smoke_log
  // alone.
  EXPECT_TRUE(call(with_remote_grant, "smoke_log", "https://app.tillora.example/", "main"));
}

// The wildcard grant covers both eu and us, and the deny entry takes eu back out.
TEST_F(PermissionFixture, RemoteDenyOnlyRefusesPagesItsPatternMatches) {
  tables.allow["print_silent"].push_back(
      GrantEntry{ExecutionContext::remote, "https://*.tillora.example", {"main"}, {}});
  tables.deny["print_silent"] = {GrantEntry{ExecutionContext::remote, "https://eu.tillora.example", {}, {}}};
  const auto check = make_check(tables);
  // The pages are built by hand as remote, so this test does not depend on how is_local_page would
  // class them.
  const CallingPage eu{false, "https://eu.tillora.example/"};
  const CallingPage us{false, "https://us.tillora.example/"};
  EXPECT_FALSE(check.check("print_silent", eu, "main", "main"));
  const auto allowed = check.check("print_silent", us, "main", "main");
  ASSERT_TRUE(allowed) << allowed.error();
  // The table's own remote entry for the hosted origin is still in the list, but
  // app.tillora.example does not match us.tillora.example, so the wildcard entry stands alone.
  EXPECT_EQ(allowed->size(), 1u);
  EXPECT_EQ(allowed->front().url_pattern, "https://*.tillora.example");
}

TEST_F(PermissionFixture, SelectsEveryMatchingEntryInTableOrder) {
  const GrantEntry any_window{ExecutionContext::local, "", {"*"}, {}};
  // No window in this test is called "nowhere", so this entry can be selected only through its
  // web-view pattern.
  const GrantEntry by_webview{ExecutionContext::local, "", {"nowhere"}, {"pos-[0-9]"}};
  const GrantEntry elsewhere{ExecutionContext::local, "", {"back-office"}, {}};
  tables.allow["report"] = {any_window, elsewhere, by_webview};
  const auto check = make_check(tables);
  const CallingPage local{true, "https://app.tillora.example/"};

  // Window "till" matches "*" but not "back-office"; web view "pos-1" matches "pos-[0-9]". The
  // first and third entries are returned, with the unmatched one between them dropped.
  const auto both = check.check("report", local, "till", "pos-1");
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(*both, (std::vector<GrantEntry>{any_window, by_webview}));
  // Now the window matches the second entry, while "pos-x" fails the digit class and drops the
  // third.
  const auto by_label = check.check("report", local, "back-office", "pos-x");
  ASSERT_TRUE(by_label) << by_label.error();
  EXPECT_EQ(*by_label, (std::vector<GrantEntry>{any_window, elsewhere}));
}

TEST_F(PermissionFixture, WebViewPatternsGrantWithoutAMatchingWindow) {
  tables.allow["report"] = {GrantEntry{ExecutionContext::local, "", {"main"}, {"pos-*"}}};
  const auto check = make_check(tables);
  const CallingPage local{true, "https://app.tillora.example/"};
  // A window match or a web-view match is enough on its own: here only the web view fits, next
  // only the window, and then neither.
  EXPECT_TRUE(check.check("report", local, "other", "pos-1"));
  EXPECT_TRUE(check.check("report", local, "main", "other"));
  EXPECT_FALSE(check.check("report", local, "other", "other"));
  // The compiled-in entries have no web-view patterns: a web view called
  // "main" in another window gets nothing.
  EXPECT_FALSE(check.check("print_silent", local, "other", "main"));
}

// The exemption needs both a local page and a command that is not a plugin's; the last two calls
// each lack one of these and are refused as usual.
TEST_F(PermissionFixture, WithoutAnAppManifestLocalAppCommandsSkipTheCheck) {
  tables.has_app_manifest = false;
  const auto check = make_check(tables);
  const CallingPage local{true, "https://app.tillora.example/"};
  const CallingPage remote{false, "https://evil.test/"};

  const auto unlisted = check.check("anything_at_all", local, "other", "other");
  ASSERT_TRUE(unlisted) << unlisted.error();
  EXPECT_TRUE(unlisted->empty());
  EXPECT_EQ(check.check("plugin:window|close", local, "main", "main").error(), refusal("plugin:window|close"));
  EXPECT_EQ(check.check("anything_at_all", remote, "main", "main").error(), refusal("anything_at_all"));
}

TEST_F(PermissionFixture, PatternsThatDoNotParseFailConstruction) {
  // names is text the error must contain, so that whoever reads it can find the faulty pattern.
  struct Case {
    const char* command;
    GrantEntry entry;
    const char* names;
  };
  // Remote entries fail on a missing scheme, on a named group and on an empty pattern; local ones
  // fail on an unclosed bracket in a window or web-view pattern. The window case puts a good
  // pattern first, showing that the ones after it are parsed too.
  const Case cases[] = {
      {"a", GrantEntry{ExecutionContext::remote, "app.tillora.example", {"main"}, {}}, "app.tillora.example"},
      {"b", GrantEntry{ExecutionContext::remote, "https://h.example/:id", {"main"}, {}}, "https://h.example/:id"},
      {"c", GrantEntry{ExecutionContext::remote, "", {"main"}, {}}, "invalid URL pattern"},
      {"d", GrantEntry{ExecutionContext::local, "", {"main", "win[0-"}, {}}, "win[0-"},
      {"e", GrantEntry{ExecutionContext::local, "", {"main"}, {"[!"}}, "[!"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one broken entry from hiding the next.
    auto broken = tables;
    broken.allow[c.command] = {c.entry};
    auto check = PermissionCheck::create(broken);
    ASSERT_FALSE(check) << c.command;
    EXPECT_NE(check.error().find(c.names), std::string::npos) << check.error();
    EXPECT_NE(check.error().find(c.command), std::string::npos) << check.error();
  }
  // Deny patterns are parsed at construction as well. Were a broken one skipped, the refusal it
  // stands for would be lost silently.
  auto broken_deny = tables;
  broken_deny.deny["print_silent"] = {GrantEntry{ExecutionContext::remote, "https://[::1", {}, {}}};
  EXPECT_FALSE(PermissionCheck::create(broken_deny));
}

}  // namespace
}  // namespace tillora::bridge::permissions
