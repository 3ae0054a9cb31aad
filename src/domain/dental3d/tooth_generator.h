#pragma once

// One tooth's geometry, generated from its anatomy in the tooth-local frame
// (+x mesial, +y buccal, +z toward the occlusal end, origin at the centre of
// the cervical section, millimetres): the crown, the roots, the canals, an
// implant that can stand in the tooth's place and the cervical outline.

#include "domain/dental3d/mesh.h"

#include <Eigen/Core>
#include <vector>

namespace qiv::dental3d {

using Polyline = std::vector<Eigen::Vector3d>;

class ToothGenerator {
 public:
  // Vertices around a crown ring (roots take half), intervals up the crown
  // wall and rows of the occlusal cap.
  constexpr ToothGenerator(int segments, int rings, int capRows)
      : segments_(segments), rings_(rings), capRows_(capRows) {}
  static constexpr ToothGenerator standard() { return {24, 8, 3}; }
  // Fewer vertices for the narrow chart.
  static constexpr ToothGenerator coarse() { return {16, 6, 2}; }

  int segments() const { return segments_; }
  int rings() const { return rings_; }
  int capRows() const { return capRows_; }

  // The crown wall and its cusped cap, open at the cervical line; wall
  // vertices are mesial, buccal, distal or lingual by angle, cap vertices occlusal.
  Mesh crown(int tooth) const;
  // The root trunk (when the roots part below one) and a closed tube per root.
  Mesh roots(int tooth) const;
  // One polyline of 10 points per root, in root order, from the pulp point
  // down to 0.92 of the free root length.
  std::vector<Polyline> canals(int tooth) const;
  // An implant with its abutment, closed at both ends.
  Mesh implant(int tooth) const;
  // 24 points of the crown section at the cervical line (z = 0), whatever the settings.
  Polyline cervicalOutline(int tooth) const;

  friend bool operator==(const ToothGenerator&, const ToothGenerator&) = default;

 private:
  int segments_;
  int rings_;
  int capRows_;
};

}  // namespace qiv::dental3d
