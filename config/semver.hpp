/*
 * Holds a parsed version and declares its parser.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tillora::config {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::optional<std::string> pre_release;
  std::optional<std::string> build;
  // Build metadata counts too: 1.0.0+a and 1.0.0+b are unequal. No ordering is defined.
  bool operator==(const SemVer&) const = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; numeric parts without leading zeros.
Result<SemVer> parse_semver(std::string_view text);

}  // namespace tillora::config
