/*
 * Computes how much each pixel near a shape is covered by it, then lays the colour over the image
 * once per shape. Coordinates are scaled to device pixels, begin() picks and clears a pixel box,
 * the shape writes its coverages there, and blend() applies them. The box, the coverage buffer and
 * the row ranges are shared scratch state, so they hold one shape at a time.
 */
#include "presentation/features/chart/three_d/round_strokes.h"

#include "presentation/features/chart/three_d/premultiplied_pixels.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qiv {
namespace {

// The pixels [first, last] of a span of device coordinates, within 0 … size − 1
// (clamped in floating point, so any finite coordinate is safe).
std::pair<int, int> pixelsOf(double from, double to, int size) {
  // The clamps reach one past the image at either end, so a span wholly outside comes back with
  // first > last. With size 100, −9 … −4 gives {0, −1} and 120 … 130 gives {100, 99}.
  return {int(std::clamp(std::floor(from), 0.0, double(size))), int(std::clamp(std::ceil(to), -1.0, double(size - 1)))};
}

}  // namespace

RoundStrokes::RoundStrokes(QImage& target, double scale) : target_(target), scale_(scale) {
  // blend() reads and writes each pixel as one premultiplied 32-bit word. The image is kept by
  // reference and must outlive this object.
  if (target.format() != QImage::Format_ARGB32_Premultiplied)
    throw std::invalid_argument("round strokes are drawn into premultiplied ARGB32 images only");
}

void RoundStrokes::line(std::span<const float> xy, double width, std::uint32_t argb) {
  points_.clear();
  // An odd trailing coordinate has no partner and is dropped.
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) points_.emplace_back(xy[i] * scale_, xy[i + 1] * scale_);
  lineThrough(points_, width * scale_, argb);
}

void RoundStrokes::line(const QPolygonF& points, double width, std::uint32_t argb) {
  points_.clear();
  for (const QPointF& p : points) points_.push_back(p * scale_);
  lineThrough(points_, width * scale_, argb);
}

// Clips the bounds, grown by reach, to the image and zeroes the buffers for that box. On false the
// box may still be an earlier shape's, so the caller has to stop.
bool RoundStrokes::begin(QRectF bounds, double reach) {
  if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.right()) || !std::isfinite(bounds.top()) ||
      !std::isfinite(bounds.bottom()) || !std::isfinite(reach))
    return false;
  const auto [left, right] = pixelsOf(bounds.left() - reach, bounds.right() + reach, target_.width());
  const auto [top, bottom] = pixelsOf(bounds.top() - reach, bounds.bottom() + reach, target_.height());
  if (left > right || top > bottom) return false;
  box_ = QRect(QPoint(left, top), QPoint(right, bottom));
  coverage_.assign(std::size_t(box_.width()) * std::size_t(box_.height()), 0.0f);
  // An empty range that min and max can widen; blend() skips a row left this way.
  touched_.assign(std::size_t(box_.height()), {box_.width(), -1});
  return true;
}

void RoundStrokes::lineThrough(std::span<const QPointF> p, double width, std::uint32_t argb) {
  if (p.empty() || !std::isfinite(width)) return;
  // Coverage is reach minus the distance to the segment, at most 1. For a width of 3, reach is 2
  // and solid is 1: a centre 1 pixel away is whole, 1.5 gives 0.5 and 2 gives nothing.
  const double half = width / 2, reach = half + 0.5, solid = reach > 1 ? (reach - 1) * (reach - 1) : -1;
  double minX = p[0].x(), maxX = minX, minY = p[0].y(), maxY = minY;
  for (const QPointF& q : p) {
    if (!std::isfinite(q.x()) || !std::isfinite(q.y())) return;
    minX = std::min(minX, q.x());
    maxX = std::max(maxX, q.x());
    minY = std::min(minY, q.y());
    maxY = std::max(maxY, q.y());
  }
  if (!begin(QRectF(QPointF(minX, minY), QPointF(maxX, maxY)), reach)) return;
  // Each segment's capsule over its own box; a pixel keeps the most it gets.
  for (std::size_t s = 0; s == 0 || s + 1 < p.size(); ++s) {
    // A single point makes one segment with equal ends; its zero inverse keeps t at 0, leaving the
    // distance to the point.
    const QPointF a = p[s], b = p.size() > 1 ? p[s + 1] : p[s];
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), length2 = dx * dx + dy * dy;
    const auto [x0, x1] = pixelsOf(std::min(a.x(), b.x()) - reach, std::max(a.x(), b.x()) + reach, target_.width());
    const auto [y0, y1] = pixelsOf(std::min(a.y(), b.y()) - reach, std::max(a.y(), b.y()) + reach, target_.height());
    const double length = std::sqrt(length2), inverse = length2 > 0 ? 1 / length2 : 0;
    for (int y = std::max(y0, box_.top()); y <= std::min(y1, box_.bottom()); ++y) {
      float* row = coverage_.data() + std::size_t(y - box_.top()) * std::size_t(box_.width());
      const double py = y + 0.5 - a.y();
      int first = std::max(x0, box_.left()), last = std::min(x1, box_.right());
      // A level segment has no dy to divide by; the distance test below still decides each of its
      // pixels.
      if (std::abs(dy) > 0.5) {
        // Only centres within reach of the segment's line: |px·dy − py·dx| ≤ reach·length.
        const double u = (py * dx - reach * length) / dy + a.x() - 0.5,
                     v = (py * dx + reach * length) / dy + a.x() - 0.5;
        // The limits last + 1 and first − 1 let the span end up empty while keeping the low bound
        // at or under the high one, as std::clamp requires.
        first = std::max(first, int(std::clamp(std::floor(std::min(u, v)), double(first), double(last) + 1)));
        last = std::min(last, int(std::clamp(std::ceil(std::max(u, v)), double(first) - 1, double(last))));
      }
      if (first > last) continue;
      auto& [rowFirst, rowLast] = touched_[std::size_t(y - box_.top())];
      rowFirst = std::min(rowFirst, first - box_.left());
      rowLast = std::max(rowLast, last - box_.left());
      for (int x = first; x <= last; ++x) {
        const double px = x + 0.5 - a.x();
        const double t = std::clamp((px * dx + py * dy) * inverse, 0.0, 1.0);
        const double ex = px - t * dx, ey = py - t * dy, d2 = ex * ex + ey * ey;
        if (d2 >= reach * reach) continue;
        // Within a pixel of the edge the root is wanted; further in, the
        // coverage is whole (reach − √d2 ≥ 1 there, to the float's precision).
        const auto c = d2 <= solid ? 1.0f : float(std::min(1.0, reach - std::sqrt(d2)));
        row[x - box_.left()] = std::max(row[x - box_.left()], c);
      }
    }
  }
  blend(argb);
}

void RoundStrokes::disc(QPointF centre, double radius, std::uint32_t argb) {
  round(centre * scale_, radius * scale_, 0, argb);
}

void RoundStrokes::ring(QPointF centre, double radius, double width, std::uint32_t argb) {
  round(centre * scale_, radius * scale_, width * scale_ / 2, argb);
}

void RoundStrokes::round(QPointF c, double r, double half, std::uint32_t argb) {
  if (!begin(QRectF(c, c), r + half + 0.5)) return;
  std::fill(touched_.begin(), touched_.end(), std::pair(0, box_.width() - 1));
  for (int y = box_.top(); y <= box_.bottom(); ++y) {
    float* row = coverage_.data() + std::size_t(y - box_.top()) * std::size_t(box_.width());
    const double py = y + 0.5 - c.y();
    for (int x = box_.left(); x <= box_.right(); ++x) {
      const double px = x + 0.5 - c.x(), d = std::sqrt(px * px + py * py);
      // A disc (no width) is covered up to its radius, a ring within half its width of it.
      const double inside = half > 0 ? half - std::abs(d - r) : r - d;
      // For a disc of radius 3, a centre 2.5 away gives 1, 3 gives 0.5 and 3.5 gives 0.
      row[x - box_.left()] = float(std::clamp(inside + 0.5, 0.0, 1.0));
    }
  }
  blend(argb);
}

void RoundStrokes::blend(std::uint32_t argb) {
  const std::uint32_t colour = qPremultiply(argb);
  if (qAlpha(colour) == 0) return;
  for (int y = box_.top(); y <= box_.bottom(); ++y) {
    const float* k = coverage_.data() + std::size_t(y - box_.top()) * std::size_t(box_.width());
    auto* d = reinterpret_cast<std::uint32_t*>(target_.scanLine(y)) + box_.left();
    const auto [first, last] = touched_[std::size_t(y - box_.top())];
    for (int x = first; x <= last; ++x) {
      // A row's range can span a gap between two segments, where coverage stayed 0.
      if (k[x] <= 0) continue;
      // Coverage 0.5 becomes 128, so an opaque colour comes in at 128/255 and the pixel below
      // keeps 127/255.
      const auto cover = std::uint32_t(k[x] * 255 + 0.5f);
      const std::uint32_t s = cover >= 255 ? colour : byteMul(colour, cover);
      d[x] = s + byteMul(d[x], 255 - qAlpha(s));
    }
  }
}

}  // namespace qiv
