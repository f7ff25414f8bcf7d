#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace tillora::lib {

// Z85: four bytes to five characters of an 85-character alphabet. The input
// length must be a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 20 characters from 16 bytes of the system's entropy, made once per run.
Result<std::string> make_invoke_key();

}  // namespace tillora::lib
