#include "src/lib/invoke_key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace tillora::lib {
namespace {
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t word = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                         (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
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
  ssize_t got = getrandom(bytes.data(), bytes.size(), 0);
  if (got != static_cast<ssize_t>(bytes.size())) {
    int code = got < 0 ? errno : 0;
    return fail(code ? std::string("getrandom failed: ") + std::strerror(code) + " (os error " +
                           std::to_string(code) + ")"
                     : std::string("getrandom returned too few bytes (internal error)"));
  }
  return z85_encode(bytes);
}

}  // namespace tillora::lib
