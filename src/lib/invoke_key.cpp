/*
 * Makes the run's key by filling 16 bytes with system randomness and writing them as Z85 text.
 */
#include "src/lib/invoke_key.hpp"

#include "os/os.hpp"

namespace tillora::lib {
namespace {
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    // Each byte is widened before its shift: promoted to int instead, the first could reach the
    // sign bit.
    std::uint32_t word = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                         (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Base-85 digits come out lowest first, so the group fills from its end: the word 86 gives
    // "00011".
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[word % 85];
      word /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::string> make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = os::fill_random(bytes); !filled) return fail(filled.error());
  return z85_encode(bytes);
}

}  // namespace tillora::lib
