#pragma once
// The hosted origin in force: the one compiled in, unless the administrator's
// origin file names another. Read once, before anything else of a start.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tillora::config {

inline constexpr const char* kOriginFile = "/etc/tillora/origin";
inline constexpr std::size_t kOriginFileMaxBytes = 1024;

struct HostedOrigin {
  std::string origin;
  std::string file;  // the file it was read from; empty for the compiled-in one
  // "https://till.example.com (from /etc/tillora/origin)" or "... (built in)".
  std::string described() const;
  bool operator==(const HostedOrigin&) const = default;
};

// The origin a file's text names, by the build setting's rules (https, or
// plain http on 127.0.0.1, localhost or [::1]; scheme, host and an optional
// port; trailing slashes dropped), written as the browser reports it: host in
// lower case, no default port. The text is that one line, with surrounding
// white space allowed.
Result<std::string> origin_from_text(std::string_view text);

// The origin of the file at `path` when it is there, else `built_in`. A file
// that is there but not only root's to write, or whose text is no origin, is
// an error saying so: the till then must not start on either origin, since
// the built-in one may be another shop's.
Result<HostedOrigin> hosted_origin(const std::string& path, std::string_view built_in);

}  // namespace tillora::config
