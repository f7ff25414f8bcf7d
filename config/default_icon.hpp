#pragma once
#include <array>
#include <cstddef>

namespace tillora::config {

inline constexpr int kDefaultIconSide = 32;
inline constexpr std::size_t kDefaultIconBytes = kDefaultIconSide * kDefaultIconSide * 4;

// 32 x 32 RGBA, rows from the top.
const std::array<unsigned char, kDefaultIconBytes>& default_icon();

}  // namespace tillora::config
