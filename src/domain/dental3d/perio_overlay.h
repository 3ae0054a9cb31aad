#pragma once

// Where a periodontal exam lies on the 3D teeth: each probed site as a short
// line hugging the tooth at its gum margin, in scene coordinates (before the
// jaw opening).

#include "domain/dental3d/perio_tooth_data.h"
#include "domain/perio/perio_rules.h"

#include <Eigen/Core>
#include <vector>

namespace qiv::dental3d {

struct SceneTooth;

struct PerioSiteGeometry {
  PerioSite site = PerioSite::buccal;
  std::vector<Eigen::Vector3d> points;  // 5, the first toward mesial
  Eigen::Vector3d center = Eigen::Vector3d::Zero();
  Eigen::Vector3d outward = Eigen::Vector3d::Zero();
};

// One site's line on screen.
struct PerioSegment {
  std::vector<float> points;  // x, y pairs of the 5 projected points
  PerioDepthBand band = PerioDepthBand::healthy;
  bool bleeding = false;
  bool suppuration = false;
  double x = 0;  // the middle point
  double y = 0;
};

struct PerioOverlayGeometry {
  static constexpr double kSpreadDeg = 38;
  static constexpr int kPointsPerSite = 5;
  static constexpr double kLift = 0.35;  // mm off the tooth, outwards

  // One line per probed site, in site order.
  static std::vector<PerioSiteGeometry> sites(const SceneTooth& tooth, const PerioToothData& data);
  // The point of a closed ring (points evenly spaced in angle, the first at 0°) at an angle.
  static Eigen::Vector3d onRing(const std::vector<Eigen::Vector3d>& ring, double angleDeg);
};

}  // namespace qiv::dental3d
