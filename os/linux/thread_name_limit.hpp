#pragma once
#include <cstddef>

namespace tillora::os {

// What the kernel keeps of a thread's name, less its terminating zero.
inline constexpr std::size_t kThreadNameMax = 15;

}  // namespace tillora::os
