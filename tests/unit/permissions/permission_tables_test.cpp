/*
 * Checks the permission tables built for one origin. The allow table maps a command to the
 * contexts and windows it is granted in, and the manifests list the permissions themselves, with
 * an allow and a deny one for each command. The first test fixes the grants and the second the
 * manifests, so a command added to the tables has to be added here too.
 */
#include "config/permission_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tillora::config {
namespace {

using platform::ExecutionContext;
using platform::GrantEntry;
using platform::Permission;

// The description has no field here, because expect_permissions requires that there is none.
struct ExpectedPermission {
  std::string identifier;
  std::vector<std::string> allows;
  std::vector<std::string> denies;
};

// Compares by position, so the order of the permissions counts. A wrong size ends this function
// before the loop could read past the shorter list, but the calling test goes on.
void expect_permissions(const platform::PermissionManifest& manifest, const std::vector<ExpectedPermission>& expected) {
  ASSERT_EQ(manifest.permissions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Permission& p = manifest.permissions[i];
    SCOPED_TRACE(expected[i].identifier);
    EXPECT_EQ(p.identifier, expected[i].identifier);
    EXPECT_FALSE(p.description);
    EXPECT_EQ(p.allows, expected[i].allows);
    EXPECT_EQ(p.denies, expected[i].denies);
  }
}

TEST(PermissionTables, GrantsTheDeclaredCommandsToWindowMainOnly) {
  // The loopback address with its port is treated like the public origin: the text goes into the
  // remote grant as given.
  for (const char* origin : {"https://app.tillora.example", "http://127.0.0.1:47810"}) {
    SCOPED_TRACE(origin);
    const auto tables = build_permission_tables(origin);
    const GrantEntry local{ExecutionContext::local, "", {"main"}, {}};
    const GrantEntry remote{ExecutionContext::remote, origin, {"main"}, {}};
    // The whole map is compared, so an extra grant fails as surely as a missing one. print_silent
    // alone is granted to the remote origin, and its local entry must come first, since vectors
    // compare in order.
    const std::map<std::string, std::vector<GrantEntry>> allow = {
        {"print_silent", {local, remote}},
        {"smoke_done", {local}},
        {"smoke_log", {local}},
    };
    EXPECT_EQ(tables.allow, allow);
    EXPECT_TRUE(tables.deny.empty());
    EXPECT_TRUE(tables.has_app_manifest);
  }
}

TEST(PermissionTables, CarriesTheApplicationAndWindowStateManifests) {
  const auto tables = build_permission_tables("https://app.tillora.example");
  ASSERT_EQ(tables.manifests.size(), 2u);

  const auto& app = tables.manifests.at("__app-acl__");
  // The application's manifest has no default set, while that of window-state below has one that
  // takes in its three allow permissions and no deny.
  EXPECT_FALSE(app.default_set);
  expect_permissions(app, {
                              {"allow-print-silent", {"print_silent"}, {}},
                              {"allow-smoke-done", {"smoke_done"}, {}},
                              {"allow-smoke-log", {"smoke_log"}, {}},
                              {"deny-print-silent", {}, {"print_silent"}},
                              {"deny-smoke-done", {}, {"smoke_done"}},
                              {"deny-smoke-log", {}, {"smoke_log"}},
                          });

  const auto& window_state = tables.manifests.at("window-state");
  EXPECT_EQ(window_state.default_set,
            (std::vector<std::string>{"allow-filename", "allow-restore-state", "allow-save-window-state"}));
  // The allow permissions come first and the deny ones after them, each half sorted by name, so a
  // new command adds one line to both.
  expect_permissions(window_state, {
                                       {"allow-filename", {"filename"}, {}},
                                       {"allow-restore-state", {"restore_state"}, {}},
                                       {"allow-save-window-state", {"save_window_state"}, {}},
                                       {"deny-filename", {}, {"filename"}},
                                       {"deny-restore-state", {}, {"restore_state"}},
                                       {"deny-save-window-state", {}, {"save_window_state"}},
                                   });
}

}  // namespace
}  // namespace tillora::config
