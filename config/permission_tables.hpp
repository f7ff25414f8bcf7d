/*
 * Declares the builder of the permission tables for one hosted origin.
 */
#pragma once
#include <string_view>

#include "platform/permission_types.hpp"

namespace tillora::config {

platform::PermissionTables build_permission_tables(std::string_view hosted_origin);

}  // namespace tillora::config
