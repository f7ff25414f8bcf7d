#pragma once
// Comparing the invoke key a call carries with the shell's own.
#include <string_view>

namespace tillora::bridge {

// Takes the same time for every sent key of a given expected key, so that the
// timing of answers tells a page nothing about how much of a guess was right.
bool invoke_keys_match(std::string_view expected, std::string_view sent);

}  // namespace tillora::bridge
