/*
 * Gathers the length mismatch and the byte differences in one value, with no early exit.
 */
#include "bridge/invoke_key_check.hpp"

namespace tillora::bridge {

bool invoke_keys_match(std::string_view expected, std::string_view sent) {
  unsigned difference = expected.size() == sent.size() ? 0U : 1U;
  for (std::size_t at = 0; at < expected.size(); ++at) {
    // Zero stands in past the end of a shorter sent key, keeping the read in bounds.
    const auto sent_byte = at < sent.size() ? static_cast<unsigned char>(sent[at]) : 0U;
    difference |= static_cast<unsigned char>(expected[at]) ^ sent_byte;
  }
  return difference == 0;
}

}  // namespace tillora::bridge
