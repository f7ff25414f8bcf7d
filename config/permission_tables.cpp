/*
 * Assembles the permission tables as plain values. Two manifests declare an allow and a deny
 * permission for each command they list, and a separate map gives the contexts each granted
 * command may be called from. Declaring grants nothing by itself: a command also needs an entry in
 * that map.
 */
#include "config/permission_tables.hpp"

#include <string>

#include "config/context.hpp"

namespace tillora::config {
namespace {

using platform::ExecutionContext;
using platform::GrantEntry;
using platform::Permission;
using platform::PermissionManifest;

// The last two fields are the allowed and the denied commands, in that order; the command goes
// into the first and the other stays empty.
Permission allow(std::string identifier, std::string command) {
  return Permission{std::move(identifier), std::nullopt, {std::move(command)}, {}};
}

// The mirror image of allow(): only the list that receives the command differs.
Permission deny(std::string identifier, std::string command) {
  return Permission{std::move(identifier), std::nullopt, {}, {std::move(command)}};
}

// A new command needs its pair here and a line in build_permission_tables(). There is no default
// set, unlike in the window-state manifest.
PermissionManifest app_manifest() {
  return PermissionManifest{
      .default_set = std::nullopt,
      .permissions =
          {
              allow("allow-print-silent", "print_silent"),
              allow("allow-print-receipt", "print_receipt"),
              allow("allow-receipt-status", "receipt_status"),
              allow("allow-open-drawer", "open_drawer"),
              deny("deny-print-silent", "print_silent"),
              deny("deny-print-receipt", "print_receipt"),
              deny("deny-receipt-status", "receipt_status"),
              deny("deny-open-drawer", "open_drawer"),
#ifdef TILLORA_TEST_HOOKS
              allow("allow-smoke-done", "smoke_done"),
              allow("allow-smoke-log", "smoke_log"),
              deny("deny-smoke-done", "smoke_done"),
              deny("deny-smoke-log", "smoke_log"),
#endif
          },
  };
}

// The window-state extension's commands are the shell's own: declared so
// that its manifest is whole, and granted to no page.

PermissionManifest window_state_manifest() {
  // Each name in the default set must match an allow permission declared below it.
  return PermissionManifest{
      .default_set = std::vector<std::string>{"allow-filename", "allow-restore-state", "allow-save-window-state"},
      .permissions =
          {
              allow("allow-filename", "filename"),
              allow("allow-restore-state", "restore_state"),
              allow("allow-save-window-state", "save_window_state"),
              deny("deny-filename", "filename"),
              deny("deny-restore-state", "restore_state"),
              deny("deny-save-window-state", "save_window_state"),
          },
  };
}

// A local grant carries an empty origin; a remote one has to name its own.
GrantEntry local_in_main() { return GrantEntry{ExecutionContext::local, "", {"main"}, {}}; }

GrantEntry remote_in_main(std::string_view origin) {
  return GrantEntry{ExecutionContext::remote, std::string(origin), {"main"}, {}};
}

}  // namespace

// The origin is copied into each remote grant as given, neither checked nor normalised here.
platform::PermissionTables build_permission_tables(std::string_view hosted_origin) {
  platform::PermissionTables tables;
  tables.manifests.emplace(kAppAclKey, app_manifest());
  tables.manifests.emplace("window-state", window_state_manifest());
  tables.allow = {
      {"print_silent", {local_in_main(), remote_in_main(hosted_origin)}},
      {"print_receipt", {local_in_main(), remote_in_main(hosted_origin)}},
      {"receipt_status", {local_in_main(), remote_in_main(hosted_origin)}},
      {"open_drawer", {local_in_main(), remote_in_main(hosted_origin)}},
#ifdef TILLORA_TEST_HOOKS
      // Test builds' probes: calls that pass every check and that nothing
      // serves, so that the tests and benchmarks measure the bridge alone.
      {"smoke_done", {local_in_main()}},
      {"smoke_log", {local_in_main()}},
#endif
  };
  // Must agree with the manifest stored under kAppAclKey above.
  tables.has_app_manifest = true;
  return tables;
}

}  // namespace tillora::config
