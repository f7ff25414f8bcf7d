#pragma once
// The compiled-in context: configuration and permission tables, built once at
// start and read-only afterwards.
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/app_config.hpp"
#include "platform/permission_types.hpp"

namespace tillora::config {

inline constexpr const char* kAppAclKey = "__app-acl__";

struct Context {
  AppConfig config;
  platform::PermissionTables permissions;
  std::span<const unsigned char> default_icon_rgba;  // 32 x 32, 4,096 bytes
  int default_icon_size = 32;
};

// Builds the context from compiled-in data. Parse failures of the compiled-in
// addresses or patterns are errors.
Result<Context> build_context(std::string_view frontend_origin);

// The page a window loads: "index.html" is the frontend address itself, other
// relative addresses are joined onto it, absolute ones are used unchanged.
Result<std::string> resolve_page_address(std::string_view page, std::string_view frontend_url);

}  // namespace tillora::config
