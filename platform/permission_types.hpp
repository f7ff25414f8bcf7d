#pragma once
// The shape of the compiled-in permission tables: which calling pages, in
// which windows, may call which commands.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tillora::platform {

enum class ExecutionContext { local, remote };

struct GrantEntry {
  ExecutionContext context = ExecutionContext::local;
  // Source text of the remote URL pattern; empty for a local entry.
  std::string url_pattern;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  bool operator==(const GrantEntry&) const = default;
};

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allows;
  std::vector<std::string> denies;
};

struct PermissionManifest {
  std::optional<std::vector<std::string>> default_set;  // the "default" set, when there is one
  std::vector<Permission> permissions;
};

struct PermissionTables {
  // Keyed by owner: the application's own under "__app-acl__", extensions under their names.
  std::map<std::string, PermissionManifest> manifests;
  std::map<std::string, std::vector<GrantEntry>> allow;
  std::map<std::string, std::vector<GrantEntry>> deny;
  bool has_app_manifest = false;
};

}  // namespace tillora::platform
