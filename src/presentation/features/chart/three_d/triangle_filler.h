#pragma once

// Triangles with per-vertex colours, filled into a premultiplied ARGB image:
// the 3D chart's batches (QPainter has no such call). Colours are
// interpolated across each triangle and blended source-over, without
// anti-aliasing; the top-left rule fills a pixel of an edge two triangles
// share once, so neither a seam nor doubled alpha shows along it. One thread
// writes the scan lines itself.

#include <QImage>
#include <cstdint>
#include <span>

namespace qiv {

class TriangleFiller {
 public:
  // `target` must be Format_ARGB32_Premultiplied; positions are multiplied by
  // `scale` (device pixels per logical pixel).
  explicit TriangleFiller(QImage& target, double scale = 1.0);

  // Positions as x, y pairs, colours as 0xAARRGGBB (not premultiplied), one
  // per vertex; three indices per triangle. A triangle naming a vertex the
  // lists lack, or with a coordinate that is not finite or lies beyond
  // 2^25 pixels, is skipped; nothing is written outside the image.
  void fill(std::span<const float> positions, std::span<const std::uint32_t> colors,
            std::span<const std::uint16_t> indices);

 private:
  QImage& target_;
  double scale_;
};

}  // namespace qiv
