#pragma once
// The decision taken for every call from a page: may this page, in this
// window and web view, call this command? Built once from the compiled-in
// permission tables, with their URL patterns and label globs compiled.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bridge/ipc/names.hpp"
#include "bridge/permissions/label_glob.hpp"
#include "bridge/permissions/url_pattern.hpp"
#include "platform/permission_types.hpp"

namespace tillora::bridge::permissions {

// The bridge's own command for fetching a response channel's data; never
// refused.
inline constexpr std::string_view kChannelFetchCommand = ipc::channel_fetch_command;

struct CallingPage {
  bool local = false;
  std::string url;
};

class PermissionCheck {
 public:
  // Fails when a remote entry's URL pattern or a label pattern does not parse.
  static Result<PermissionCheck> create(const platform::PermissionTables& tables);

  // The lock guards lookups only. Moves happen while the check is being set
  // up, before any thread looks up through it, so the lock itself stays put.
  PermissionCheck(PermissionCheck&& other) noexcept;
  PermissionCheck& operator=(PermissionCheck&& other) noexcept;
  PermissionCheck(const PermissionCheck&) = delete;
  PermissionCheck& operator=(const PermissionCheck&) = delete;

  // The grant entries that allow the call, in table order (empty for a call
  // that needs no check), or the refusal text "Command <name> not allowed by
  // ACL" naming the command exactly as sent.
  Result<std::vector<platform::GrantEntry>> check(std::string_view command, const CallingPage& page,
                                                  std::string_view window_label, std::string_view webview_label) const;

 private:
  struct CompiledEntry {
    platform::GrantEntry source;
    std::optional<UrlPattern> url_pattern;
    std::vector<LabelGlob> window_globs;
    std::vector<LabelGlob> webview_globs;
  };
  using Table = std::map<std::string, std::vector<CompiledEntry>, std::less<>>;

  PermissionCheck(Table allow, Table deny, bool has_app_manifest);

  static Result<Table> compile(const std::map<std::string, std::vector<platform::GrantEntry>>& table);
  static bool context_matches(const CompiledEntry& entry, const CallingPage& page,
                              const std::optional<platform::Url>& remote_url);

  Table allow_;
  Table deny_;
  bool has_app_manifest_;
  mutable std::mutex lock_;
};

}  // namespace tillora::bridge::permissions
