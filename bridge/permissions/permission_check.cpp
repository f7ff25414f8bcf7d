/*
 * Decides whether a page may run a command, using allow and deny tables compiled beforehand.
 * create compiles both and fails on the first bad pattern, so check only meets entries that are
 * ready to match. check lets two kinds of call through early, then consults deny before allow
 * under one lock, and returns the allow entries that matched. A successful but empty list
 * therefore means that no grant was needed, while finding no match is a failure.
 */
#include "bridge/permissions/permission_check.hpp"

#include <algorithm>

namespace tillora::bridge::permissions {
namespace {

Result<std::vector<LabelGlob>> compile_globs(const std::vector<std::string>& patterns) {
  std::vector<LabelGlob> globs;
  globs.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    auto glob = LabelGlob::compile(pattern);
    if (!glob) return fail(glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// An empty list matches no label, so an allow entry with neither window nor web-view patterns
// grants nothing.
bool any_matches(const std::vector<LabelGlob>& globs, std::string_view label) {
  return std::ranges::any_of(globs, [&](const LabelGlob& glob) { return glob.matches(label); });
}

}  // namespace

PermissionCheck::PermissionCheck(Table allow, Table deny, bool has_app_manifest)
    : allow_(std::move(allow)), deny_(std::move(deny)), has_app_manifest_(has_app_manifest) {}

// lock_ is left out, so the new object starts with a lock of its own. Neither move operation locks
// anything, so no check may be running on the objects involved.
PermissionCheck::PermissionCheck(PermissionCheck&& other) noexcept
    : allow_(std::move(other.allow_)), deny_(std::move(other.deny_)), has_app_manifest_(other.has_app_manifest_) {}

PermissionCheck& PermissionCheck::operator=(PermissionCheck&& other) noexcept {
  allow_ = std::move(other.allow_);
  deny_ = std::move(other.deny_);
  has_app_manifest_ = other.has_app_manifest_;
  return *this;
}

Result<PermissionCheck::Table> PermissionCheck::compile(
    const std::map<std::string, std::vector<platform::GrantEntry>>& table) {
  Table compiled;
  for (const auto& [command, entries] : table) {
    std::vector<CompiledEntry>& out = compiled[command];
    for (const platform::GrantEntry& entry : entries) {
      CompiledEntry c{.source = entry};
      // Only remote entries get a URL pattern. context_matches dereferences it unchecked and
      // relies on this.
      if (entry.context == platform::ExecutionContext::remote) {
        auto pattern = UrlPattern::for_grant(entry.url_pattern);
        if (!pattern) return fail("grant for " + command + ": " + pattern.error());
        c.url_pattern = std::move(*pattern);
      }
      auto windows = compile_globs(entry.window_patterns);
      if (!windows) return fail("grant for " + command + ": " + windows.error());
      auto webviews = compile_globs(entry.webview_patterns);
      if (!webviews) return fail("grant for " + command + ": " + webviews.error());
      c.window_globs = std::move(*windows);
      c.webview_globs = std::move(*webviews);
      out.push_back(std::move(c));
    }
  }
  return compiled;
}

Result<PermissionCheck> PermissionCheck::create(const platform::PermissionTables& tables) {
  auto allow = compile(tables.allow);
  if (!allow) return fail(allow.error());
  auto deny = compile(tables.deny);
  if (!deny) return fail(deny.error());
  return PermissionCheck(std::move(*allow), std::move(*deny), tables.has_app_manifest);
}

bool PermissionCheck::context_matches(const CompiledEntry& entry, const CallingPage& page,
                                      const std::optional<platform::Url>& remote_url) {
  // A local page matches local entries only. For a remote page the entry's context is tested
  // first, so the pattern is touched only where compile has set it.
  if (page.local) return entry.source.context == platform::ExecutionContext::local;
  return entry.source.context == platform::ExecutionContext::remote && remote_url &&
         entry.url_pattern->matches(*remote_url);
}

Result<std::vector<platform::GrantEntry>> PermissionCheck::check(std::string_view command, const CallingPage& page,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label) const {
  // This command passes for every page before the tables are consulted, so entries for it have no
  // effect.
  if (command == kChannelFetchCommand) return std::vector<platform::GrantEntry>{};
  const bool extension_command = command.starts_with("plugin:");
  // Without an app manifest, a local page needs no grant for commands outside "plugin:". Remote
  // pages and "plugin:" commands still go through the tables.
  if (!extension_command && page.local && !has_app_manifest_) return std::vector<platform::GrantEntry>{};

  std::optional<platform::Url> remote_url;
  if (!page.local) {
    // The URL is parsed once, before the lock is taken. If that fails, remote_url stays empty, no
    // entry matches and the call is refused.
    if (auto parsed = platform::parse_url(page.url)) remote_url = std::move(*parsed);
  }

  std::vector<platform::GrantEntry> granted;
  bool denied = false;
  {
    const std::lock_guard guard(lock_);
    // A deny entry counts by its page context alone: its window and web-view patterns are not
    // looked at, so one written for a single window blocks the command in the others too.
    if (const auto it = deny_.find(command); it != deny_.end())
      denied = std::ranges::any_of(
          it->second, [&](const CompiledEntry& entry) { return context_matches(entry, page, remote_url); });
    if (const auto it = allow_.find(command); !denied && it != allow_.end()) {
      for (const CompiledEntry& entry : it->second) {
        if (!context_matches(entry, page, remote_url)) continue;
        // Either label is enough: an entry with only the window pattern "main" covers each web
        // view in that window, whatever the web view's label.
        if (any_matches(entry.webview_globs, webview_label) || any_matches(entry.window_globs, window_label))
          granted.push_back(entry.source);
      }
    }
  }
  // A denied command ends here as well, since the allow table was skipped, and so gets the same
  // message as one without a grant.
  if (granted.empty()) return fail("Command " + std::string(command) + " not allowed by ACL");
  return granted;
}

}  // namespace tillora::bridge::permissions
