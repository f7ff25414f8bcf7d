#include "platform/load_failure_reason.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tillora::platform {
namespace {

using namespace load_errors;

TEST(LoadFailureReason, ReadFromTheErrorsDomainAndCode) {
  struct Case {
    std::string_view domain;
    int code;
    LoadFailureReason reason;
  };
  const std::vector<Case> cases = {
      {kIo, kIoConnectionRefused, LoadFailureReason::refused},
      {kIo, kIoHostNotFound, LoadFailureReason::unknown_host},
      {kResolver, kResolverNotFound, LoadFailureReason::unknown_host},
      {kResolver, kResolverTemporaryFailure, LoadFailureReason::unreachable},
      {kIo, kIoTimedOut, LoadFailureReason::timed_out},
      {kIo, kIoHostUnreachable, LoadFailureReason::unreachable},
      {kIo, kIoNetworkUnreachable, LoadFailureReason::unreachable},
      {kTls, kTlsBadCertificate, LoadFailureReason::untrusted_certificate},
      // The code alone says nothing: each is another domain's.
      {kResolver, kIoConnectionRefused, LoadFailureReason::other},
      {kTls, kResolverNotFound, LoadFailureReason::other},
      {kIo, kResolverNotFound, LoadFailureReason::other},
      {kNetwork, 300, LoadFailureReason::other},
      {"", kIoConnectionRefused, LoadFailureReason::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(load_failure_reason(c.domain, c.code), c.reason) << c.domain << " " << c.code;
}

TEST(LoadFailureReason, EachReasonHasWordsOfItsOwn) {
  const std::vector<LoadFailureReason> reasons = {
      LoadFailureReason::refused,      LoadFailureReason::unknown_host, LoadFailureReason::untrusted_certificate,
      LoadFailureReason::timed_out,    LoadFailureReason::error_status, LoadFailureReason::unreachable,
      LoadFailureReason::other};
  std::set<std::string_view> words;
  std::set<std::string> sentences;
  for (auto reason : reasons) {
    words.insert(reason_words(reason));
    sentences.insert(reason_sentence(reason, 503));
  }
  EXPECT_EQ(words.size(), reasons.size());
  EXPECT_EQ(sentences.size(), reasons.size());
  EXPECT_EQ(reason_sentence(LoadFailureReason::error_status, 502),
            "The server answered with an error (status 502).");
}

}  // namespace
}  // namespace tillora::platform
