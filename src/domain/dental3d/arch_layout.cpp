/*
 * Places the teeth of a dentition along a curved arch and gives the rotation that opens the lower
 * jaw. An ArchCurve tabulates the right half of the arch against its arc length; arch() walks the
 * teeth of both quadrants, and place() adds up tooth widths to an arc length, asks the curve for
 * the point there and builds the tooth's frame from it. The left half is the same curve with x
 * negated.
 */
#include "domain/dental3d/arch_layout.h"

#include "domain/charting/dental_constants.h"

#include <Eigen/Geometry>
#include <cmath>
#include <numbers>

namespace qiv::dental3d {

ArchForm ArchForm::of(bool primary, bool upper) {
  if (primary) return upper ? ArchForm{22.0, 31.0, 2.4} : ArchForm{20.5, 30.0, 2.4};
  return upper ? ArchForm{27.5, 44.0, 2.4} : ArchForm{25.5, 42.5, 2.4};
}

// Samples x = a·sin^e(phi), y = -b·(1 - cos^e(phi)) with e = 2/exponent. At phi = 0 this is the
// midline point (0, 0), at a right angle the distal end (halfWidth, -depth). s_ sums the chords
// between samples, so it never decreases, as the search in at() requires.
ArchCurve::ArchCurve(const ArchForm& form) : form_(form) {
  const double e = 2 / form.exponent;
  for (int i = 0; i < kSamples; ++i) {
    const double phi = double(i) / (kSamples - 1) * std::numbers::pi / 2;
    const auto k = std::size_t(i);
    x_[k] = form.halfWidth * std::pow(std::sin(phi), e);
    y_[k] = -form.depth * (1 - std::pow(std::cos(phi), e));
    s_[k] = i == 0 ? 0 : s_[k - 1] + std::hypot(x_[k] - x_[k - 1], y_[k] - y_[k - 1]);
  }
}

ArchPoint ArchCurve::at(bool mirrored, double s) const {
  constexpr int last = kSamples - 1;
  Eigen::Vector2d position, direction;
  auto point = [this](int i) { return Eigen::Vector2d(x_[std::size_t(i)], y_[std::size_t(i)]); };
  if (s >= s_[last]) {
    direction = (point(last) - point(last - 1)).normalized();
    position = point(last) + (s - s_[last]) * direction;
  } else {
    // Binary search for the two neighbouring samples around s, then linear interpolation between
    // them.
    int lo = 0, hi = last;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (s < s_[std::size_t(mid)]) hi = mid;
      else lo = mid;
    }
    const double span = s_[std::size_t(hi)] - s_[std::size_t(lo)];
    const double f = span > 0 ? (s - s_[std::size_t(lo)]) / span : 0;
    position = point(lo) + f * (point(hi) - point(lo));
    direction = (point(hi) - point(lo)).normalized();
  }
  ArchPoint p;
  p.position = {position.x(), position.y(), 0};
  // The samples run away from the midline, so the mesial direction is the reverse of travel.
  p.mesial = {-direction.x(), -direction.y(), 0};
  Eigen::Vector3d normal(direction.y(), -direction.x(), 0);
  // Away from the arch's inner point.
  if (normal.dot(p.position - Eigen::Vector3d(0, -form_.depth / 2, 0)) < 0) normal = -normal;
  p.outward = normal;
  // Negating x in all three keeps mesial pointing to the midline and outward pointing out of the
  // arch on the left side too.
  if (mirrored) {
    p.position.x() = -p.position.x();
    p.mesial.x() = -p.mesial.x();
    p.outward.x() = -p.outward.x();
  }
  return p;
}

std::vector<ToothPlacement> ArchLayout3D::arch(bool primary, bool upper) {
  const ArchCurve curve(ArchForm::of(primary, upper));
  // FDI quadrants: 1 and 2 upper, 3 and 4 lower for permanent teeth, 5 to 8 likewise for primary
  // ones.
  const int right = primary ? (upper ? 5 : 8) : (upper ? 1 : 4);
  const int left = primary ? (upper ? 6 : 7) : (upper ? 2 : 3);
  const int count = primary ? 5 : 8;
  std::vector<ToothPlacement> placements;
  placements.reserve(std::size_t(2 * count));
  for (int p = count; p >= 1; --p) placements.push_back(place(10 * right + p, curve, false));
  for (int p = 1; p <= count; ++p) placements.push_back(place(10 * left + p, curve, true));
  return placements;
}

ToothPlacement ArchLayout3D::place(int tooth, const ArchCurve& curve, bool mirrored) {
  const int quadrant = tooth / 10, position = tooth % 10;
  const ToothDims dims = ToothAnatomy::dims(tooth);
  // Teeth stand 0.3 mm apart and 0.15 mm from the midline.
  double s = 0.15 + dims.mesiodistal / 2;
  // Adds each tooth nearer the midline with its gap. With widths 8 and 6, the second tooth is
  // centred at 0.15 + 8 + 0.3 + 3 = 11.45 mm.
  for (int i = 1; i < position; ++i) s += ToothAnatomy::dims(10 * quadrant + i).mesiodistal + 0.3;
  const ArchPoint p = curve.at(mirrored, s);

  const bool upper = ToothAnatomy::isUpper(tooth);
  const Eigen::Vector3d up(0, 0, upper ? -1 : 1);
  const double theta = ToothAnatomy::buccalTiltDeg(tooth) * std::numbers::pi / 180;
  ToothPlacement placement;
  placement.tooth = tooth;
  // Both vectors turn by the same angle in the plane of up and outward, so they stay
  // perpendicular; a positive tilt leans the crown outward.
  placement.axis = (up * std::cos(theta) + p.outward * std::sin(theta)).normalized();
  placement.buccal = (p.outward * std::cos(theta) - up * std::sin(theta)).normalized();
  placement.mesial = p.mesial;
  // An upright lower crown ends at z = 0; upper crowns reach past it, the front ones further.
  const double z = upper ? dims.crownHeight - (ToothAnatomy::isAnterior(tooth) ? 1.2 : 0.3) : -dims.crownHeight;
  // The upper arch stands 2 mm forward.
  placement.position = {p.position.x(), p.position.y() + (upper ? 2 : 0), z};
  placement.matrix.col(0) << placement.mesial, 0;
  placement.matrix.col(1) << placement.buccal, 0;
  placement.matrix.col(2) << placement.axis, 0;
  placement.matrix.col(3) << placement.position, 1;
  placement.arcPosition = s;
  return placement;
}

// Measured from the lower arch: 55 mm behind its distal end, so y is -97.5 for permanent teeth
// (depth 42.5) and -85 for primary ones (depth 30).
Eigen::Vector3d ArchLayout3D::hinge(bool primary) { return {0, -(ArchForm::of(primary, false).depth + 55), 22}; }

Eigen::Matrix4d ArchLayout3D::jawTransform(bool primary, double degrees) {
  const Eigen::Vector3d h = hinge(primary);
  const double theta = degrees * std::numbers::pi / 180;
  // Read from right to left: move the hinge to the origin, turn, move back. The hinge itself stays
  // fixed.
  const Eigen::Affine3d t =
      Eigen::Translation3d(h) * Eigen::AngleAxisd(-theta, Eigen::Vector3d::UnitX()) * Eigen::Translation3d(-h);
  return t.matrix();
}

}  // namespace qiv::dental3d
