#pragma once
#include <cstdint>

namespace tillora::shell::window_state {

// Which aspects of a window are saved and restored. Only the low six bits
// mean anything; a set with a higher bit is refused where a page gives it.
using KeptAspects = std::uint32_t;

inline constexpr KeptAspects KEEP_SIZE = 1u << 0;
inline constexpr KeptAspects KEEP_POSITION = 1u << 1;
inline constexpr KeptAspects KEEP_MAXIMIZED = 1u << 2;
inline constexpr KeptAspects KEEP_VISIBILITY = 1u << 3;
inline constexpr KeptAspects KEEP_DECORATIONS = 1u << 4;
inline constexpr KeptAspects KEEP_FULLSCREEN = 1u << 5;
inline constexpr KeptAspects KEEP_ALL = 63;

constexpr bool keeps(KeptAspects set, KeptAspects aspect) { return (set & aspect) != 0; }
constexpr bool valid_aspects(KeptAspects set) { return (set & ~KEEP_ALL) == 0; }

}  // namespace tillora::shell::window_state
