/*
 * Converts points and rectangles between fractions of the unrotated film and fractions of the
 * view, and reads and writes points as JSON. toView mirrors first and then turns; toSource undoes
 * the turn first and then the mirrors, so the two must change together. The rectangle forms send
 * two opposite corners through them.
 */
#include "core/imaging/image_geometry.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace qiv {

NPoint NPoint::clamped() const { return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)}; }

Json NPoint::toJson() const {
  Json j = Json::object();
  j["x"] = double(x);
  j["y"] = double(y);
  return j;
}

// Finite numbers outside 0 to 1 pass as they are; clamped() is the separate step that limits them.
std::optional<NPoint> NPoint::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto x = value.find("x");
  const auto y = value.find("y");
  if (x == value.end() || y == value.end() || !x->is_number() || !y->is_number()) return std::nullopt;
  const double px = x->get<double>();
  const double py = y->get<double>();
  if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
  return NPoint{px, py};
}

QString NPoint::toString() const { return QStringLiteral("NPoint(%1, %2)").arg(x).arg(y); }

QString NRect::toString() const { return QStringLiteral("NRect(%1, %2, %3, %4)").arg(x).arg(y).arg(width).arg(height); }

std::size_t qHash(const NRect& r, std::size_t seed) {
  // -0.0 and 0.0 compare equal, so both must hash alike; the test turns either into +0.
  const auto d = [](double v) { return v == 0 ? 0.0 : v; };
  return qHashMulti(seed, d(r.x), d(r.y), d(r.width), d(r.height));
}

NPoint ViewGeometry::toView(NPoint p) const {
  const double x = flipH ? 1 - p.x : p.x;
  const double y = flipV ? 1 - p.y : p.y;
  switch (rotation) {
    case ImageRotation::r0: return {x, y};
    // Quarter turn clockwise: (0.2, 0.1) goes to (0.9, 0.2), and toSource brings that back to
    // (0.2, 0.1).
    case ImageRotation::r90: return {1 - y, x};
    case ImageRotation::r180: return {1 - x, 1 - y};
    case ImageRotation::r270: return {y, 1 - x};
  }
  return {x, y};
}

NPoint ViewGeometry::toSource(NPoint q) const {
  double x = q.x, y = q.y;
  switch (rotation) {
    case ImageRotation::r0: break;
    case ImageRotation::r90:
      x = q.y;
      y = 1 - q.x;
      break;
    case ImageRotation::r180:
      x = 1 - q.x;
      y = 1 - q.y;
      break;
    case ImageRotation::r270:
      x = 1 - q.y;
      y = q.x;
      break;
  }
  if (flipH) x = 1 - x;
  if (flipV) y = 1 - y;
  return {x, y};
}

namespace {

// A turn or mirror can make either corner the top-left one, so the smaller coordinates become the
// origin.
NRect spanning(NPoint a, NPoint b) {
  // A zero extent is +0, never -0.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x) + 0.0, std::fabs(a.y - b.y) + 0.0};
}

}  // namespace

NRect ViewGeometry::rectToView(const NRect& r) const {
  return spanning(toView({r.x, r.y}), toView({r.x + r.width, r.y + r.height}));
}

NRect ViewGeometry::rectToSource(const NRect& r) const {
  return spanning(toSource({r.x, r.y}), toSource({r.x + r.width, r.y + r.height}));
}

std::pair<int, int> ViewGeometry::viewSize(int width, int height) const {
  return swapsAxes() ? std::pair(height, width) : std::pair(width, height);
}

}  // namespace qiv
