#pragma once

// The arithmetic of premultiplied ARGB32 pixels that the 3D chart's own
// drawing shares with Qt's raster engine.

#include <cstdint>

namespace qiv {

// Each channel of a packed pixel times a / 255 (rounded), two channels per multiply.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

}  // namespace qiv
