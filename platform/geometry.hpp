/*
 * Plain value types for sizes, positions, monitors and colours; logical points are doubles and
 * physical pixels 32-bit integers, in separate types, so one cannot be passed for the other
 * unconverted.
 */
#pragma once
#include <cstdint>
#include <string>

namespace tillora::platform {

// Logical points, device independent.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Physical pixels in desktop coordinates.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// Opaque black unless set: alpha alone starts at 255.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

}  // namespace tillora::platform
