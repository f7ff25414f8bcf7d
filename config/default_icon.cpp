#include "config/default_icon.hpp"

namespace tillora::config {
namespace {

// A receipt slip on a rounded tile of the till's background colour, drawn at
// compile time so the raw pixels live in the binary without an image decoder.
constexpr std::array<unsigned char, kDefaultIconBytes> draw() {
  std::array<unsigned char, kDefaultIconBytes> px{};
  auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    auto i = static_cast<std::size_t>((y * kDefaultIconSide + x) * 4);
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  };
  for (int y = 0; y < kDefaultIconSide; ++y) {
    for (int x = 0; x < kDefaultIconSide; ++x) {
      int dx = x < 4 ? 4 - x : (x > 27 ? x - 27 : 0);
      int dy = y < 4 ? 4 - y : (y > 27 ? y - 27 : 0);
      bool tile = dx * dx + dy * dy <= 16;
      bool slip = x >= 9 && x <= 22 && y >= 5 && y <= 26;
      bool serrated = y == 26 && (x % 2 == 0);
      bool line = slip && x >= 11 && x <= 20 && (y == 9 || y == 12 || y == 15 || (y == 20 && x >= 15));
      if (!tile) {
        put(x, y, 0, 0, 0, 0);
      } else if (line) {
        put(x, y, 0x3a, 0x4a, 0x40, 255);
      } else if (slip && !serrated) {
        put(x, y, 0xff, 0xff, 0xff, 255);
      } else {
        put(x, y, 0x2f, 0x6f, 0x5e, 255);
      }
    }
  }
  return px;
}

constexpr auto kIcon = draw();

}  // namespace

const std::array<unsigned char, kDefaultIconBytes>& default_icon() { return kIcon; }

}  // namespace tillora::config
