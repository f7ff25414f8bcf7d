#pragma once
// Why the hosted page could not be loaded, in plain words for the notice and
// the log, read from the error the engine reports: its domain as GLib names
// it and its code.
#include <string>
#include <string_view>

namespace tillora::platform {

enum class LoadFailureReason { refused, unknown_host, untrusted_certificate, timed_out, error_status, unreachable, other };

// The error domains the engine's load failures come in, by their GLib names,
// and the codes of theirs that name a reason (GIO's and the engine's own numbers).
namespace load_errors {
inline constexpr std::string_view kIo = "g-io-error-quark";
inline constexpr std::string_view kResolver = "g-resolver-error-quark";
inline constexpr std::string_view kTls = "g-tls-error-quark";
inline constexpr std::string_view kNetwork = "WebKitNetworkError";
inline constexpr int kIoTimedOut = 24;
inline constexpr int kIoHostNotFound = 28;
inline constexpr int kIoHostUnreachable = 37;
inline constexpr int kIoNetworkUnreachable = 38;
inline constexpr int kIoConnectionRefused = 39;
inline constexpr int kResolverNotFound = 0;
inline constexpr int kResolverTemporaryFailure = 1;
inline constexpr int kTlsBadCertificate = 2;
}  // namespace load_errors

LoadFailureReason load_failure_reason(std::string_view domain, int code);

// A few words for the log line: "connection refused".
std::string_view reason_words(LoadFailureReason reason);

// The notice's sentence. `status` is the server's answer for error_status.
std::string reason_sentence(LoadFailureReason reason, int status = 0);

}  // namespace tillora::platform
