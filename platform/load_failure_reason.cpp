/*
 * Turns an engine error, given as domain and code, into a reason, and a reason into text. The
 * lookup scans a fixed table; the two text functions switch over its result, so the log's few
 * words and the notice's sentence tell of the same cause. An error the table does not hold becomes
 * `other`, which has general texts of its own.
 */
#include "platform/load_failure_reason.hpp"

#include <array>

namespace tillora::platform {
namespace {

using namespace load_errors;

// Codes repeat between domains, so a row must match on both: code 1 is a temporary failure in
// kResolver, while kIo has no row for it.
struct Known {
  std::string_view domain;
  int code;
  LoadFailureReason reason;
};

constexpr std::array kKnown{
    Known{kIo, kIoConnectionRefused, LoadFailureReason::refused},
    Known{kIo, kIoHostNotFound, LoadFailureReason::unknown_host},
    Known{kResolver, kResolverNotFound, LoadFailureReason::unknown_host},
    // No name service answered: the till's network is the likelier fault.
    Known{kResolver, kResolverTemporaryFailure, LoadFailureReason::unreachable},
    Known{kIo, kIoTimedOut, LoadFailureReason::timed_out},
    Known{kIo, kIoHostUnreachable, LoadFailureReason::unreachable},
    Known{kIo, kIoNetworkUnreachable, LoadFailureReason::unreachable},
    Known{kTls, kTlsBadCertificate, LoadFailureReason::untrusted_certificate},
};

}  // namespace

// No row yields error_status, so a caller that has a server's status must choose that reason
// itself.
LoadFailureReason load_failure_reason(std::string_view domain, int code) {
  for (const auto& known : kKnown)
    if (known.domain == domain && known.code == code) return known.reason;
  return LoadFailureReason::other;
}

std::string_view reason_words(LoadFailureReason reason) {
  switch (reason) {
    case LoadFailureReason::refused:
      return "connection refused";
    case LoadFailureReason::unknown_host:
      return "server name unknown";
    case LoadFailureReason::untrusted_certificate:
      return "certificate not trusted";
    case LoadFailureReason::timed_out:
      return "timed out";
    case LoadFailureReason::error_status:
      return "server error";
    case LoadFailureReason::unreachable:
      return "network unreachable";
    case LoadFailureReason::other:
      break;
  }
  // Reached for `other` and for a value outside the enumeration. Without a default label, the
  // compiler can warn when a new reason has no words here.
  return "load failed";
}

std::string reason_sentence(LoadFailureReason reason, int status) {
  switch (reason) {
    case LoadFailureReason::refused:
      return "The server refused the connection: the application may be stopped or starting up.";
    case LoadFailureReason::unknown_host:
      return "The server's name is not known to the network: check the network connection and its name service.";
    case LoadFailureReason::untrusted_certificate:
      return "The server's certificate is not trusted, so the till does not connect to it. "
             "Tell the support team: the till's clock, or something between the till and the server, may be wrong.";
    case LoadFailureReason::timed_out:
      return "The server did not answer in time: check the network connection.";
    case LoadFailureReason::error_status:
      // The one sentence that uses `status`; left at its default it would read "status 0".
      return "The server answered with an error (status " + std::to_string(status) + ").";
    case LoadFailureReason::unreachable:
      return "The network cannot reach the server: check the network connection.";
    case LoadFailureReason::other:
      break;
  }
  return "The page could not be loaded: check the network connection if this lasts.";
}

}  // namespace tillora::platform
