#pragma once
// The start-up probe: is an instance already listening, and if so, tell it.
#include <string>
#include <string_view>

namespace tillora::shell::single_instance {

enum class ProbeOutcome {
  notified,          // a running instance got the message; this start should end
  nobody_listening,  // no file, or a file nobody listens on: this start may take over
  unusable,          // any other failure, or a listener of another user: run unguarded
  too_long,          // this user's instance listens, but the message is over what it takes
};

// Connects to path and, when the listener belongs to this user, sends message
// through an 8 KiB buffer and closes.
ProbeOutcome notify_running_instance(const std::string& path, std::string_view message);

// The same for a copy of an earlier release, which listens on the shared path
// under /tmp while this start looks in the runtime directory. Anyone may put
// something there, so only a socket file of this user's is tried (/tmp's
// sticky bit keeps others from replacing it), and a listener whose queue is
// full is given up on rather than waited for.
ProbeOutcome notify_older_instance(const std::string& path, std::string_view message);

}  // namespace tillora::shell::single_instance
