// What the program's compiled-in permission tables must satisfy to mean what
// they say: a grant no window can meet, a pattern that does not compile or a
// command nothing declares or serves would be a silent hole or a dead entry.
#include <gtest/gtest.h>

#include <set>

#include "bridge/permissions/label_glob.hpp"
#include "bridge/permissions/permission_check.hpp"
#include "bridge/plugin_command.hpp"
#include "config/context.hpp"
#include "shell/window_state/window_state.hpp"
#include "tests/support/fake_app.hpp"

namespace tillora::lib {
namespace {

using bridge::permissions::LabelGlob;
using platform::ExecutionContext;
using platform::GrantEntry;

const char* const kOrigins[] = {"https://app.tillora.example", "http://127.0.0.1:47810"};

config::Context context_for(const char* origin) {
  auto built = config::build_context(origin);
  if (!built) throw std::runtime_error(built.error());
  return std::move(*built);
}

std::vector<std::pair<std::string, GrantEntry>> every_grant(const platform::PermissionTables& tables) {
  std::vector<std::pair<std::string, GrantEntry>> grants;
  for (const auto* side : {&tables.allow, &tables.deny})
    for (const auto& [command, entries] : *side)
      for (const auto& entry : entries) grants.emplace_back(command, entry);
  return grants;
}

TEST(PermissionTables, EveryPatternCompilesAndEveryWindowPatternNamesAConfiguredWindow) {
  for (const char* origin : kOrigins) {
    SCOPED_TRACE(origin);
    const auto context = context_for(origin);
    EXPECT_TRUE(bridge::permissions::PermissionCheck::create(context.permissions));
    for (const auto& [command, grant] : every_grant(context.permissions)) {
      SCOPED_TRACE(command);
      ASSERT_FALSE(grant.window_patterns.empty() && grant.webview_patterns.empty());
      for (const auto* patterns : {&grant.window_patterns, &grant.webview_patterns}) {
        for (const auto& pattern : *patterns) {
          auto glob = LabelGlob::compile(pattern);
          ASSERT_TRUE(glob) << pattern << ": " << glob.error();
          bool names_a_window = false;
          for (const auto& window : context.config.windows) names_a_window |= window.create && glob->matches(window.label);
          EXPECT_TRUE(names_a_window) << pattern;
        }
      }
      if (grant.context == ExecutionContext::remote) {
        EXPECT_FALSE(grant.url_pattern.empty());
      }
    }
  }
}

// A remote grant lets in the hosted application's own pages and no other
// origin's: the compiled check of the program's tables, asked as the bridge asks.
TEST(PermissionTables, RemoteGrantsAdmitTheHostedOriginAlone) {
  for (const char* origin : kOrigins) {
    SCOPED_TRACE(origin);
    const auto context = context_for(origin);
    auto check = bridge::permissions::PermissionCheck::create(context.permissions);
    ASSERT_TRUE(check) << check.error();
    for (const auto& [command, entries] : context.permissions.allow) {
      bool remote = false;
      for (const auto& entry : entries) remote |= entry.context == ExecutionContext::remote;
      if (!remote) continue;
      SCOPED_TRACE(command);
      const bridge::permissions::CallingPage hosted{false, context.config.frontend_url + "till/sale"};
      const bridge::permissions::CallingPage foreign{false, "https://elsewhere.example/till/sale"};
      EXPECT_TRUE(check->check(command, hosted, "main", "main"));
      EXPECT_FALSE(check->check(command, foreign, "main", "main"));
    }
  }
}

// Every granted command is declared by the manifest of whoever answers it,
// and every command an extension's manifest declares is served by it (the
// program's own are its handler's, tested with it; those declared only are
// answered as not found).
TEST(PermissionTables, EveryGrantedCommandIsDeclaredAndEveryExtensionCommandServed) {
  const auto context = context_for(kOrigins[0]);
  const auto& manifests = context.permissions.manifests;
  auto declared_by = [&](const std::string& owner, const std::string& command) {
    auto found = manifests.find(owner);
    if (found == manifests.end()) return false;
    for (const auto& permission : found->second.permissions)
      for (const auto& allowed : permission.allows)
        if (allowed == command) return true;
    return false;
  };
  for (const auto& [command, grant] : every_grant(context.permissions)) {
    SCOPED_TRACE(command);
    if (auto plugin = bridge::split_plugin_command(command))
      EXPECT_TRUE(declared_by(std::string(plugin->extension), std::string(plugin->command)));
    else
      EXPECT_TRUE(declared_by(config::kAppAclKey, command));
  }

  // The extensions the program registers, each asked every command its manifest declares.
  auto app = testing_support::unbuilt_app();
  shell::window_state::WindowState window_state(std::string("/nonexistent"), ".window-state.json",
                                                shell::window_state::KEEP_ALL);
  std::set<std::string> owners;
  for (const auto& [owner, manifest] : manifests) owners.insert(owner);
  EXPECT_EQ(owners, (std::set<std::string>{config::kAppAclKey, window_state.name()}));
  for (const auto& permission : manifests.at(window_state.name()).permissions) {
    for (const auto& command : permission.allows) {
      SCOPED_TRACE(command);
      platform::InvokeCall call;
      call.command = command;
      call.payload = nlohmann::json{{"label", "main"}};
      call.answerer = platform::Answerer([](platform::InvokeAnswer) {});
      EXPECT_TRUE(window_state.handle_command(*app, command, call));
    }
  }
}

}  // namespace
}  // namespace tillora::lib
