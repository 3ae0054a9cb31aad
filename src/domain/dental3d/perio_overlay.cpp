/*
 * Lays the probed sites of one tooth as short lines around its cervical ring. sites() skips those
 * without a depth and asks onRing() for each point of the others, then lifts it off the tooth and
 * shifts it toward the root by the recession.
 */
#include "domain/dental3d/perio_overlay.h"

#include "domain/dental3d/dental_scene.h"

#include <cmath>
#include <numbers>

namespace qiv::dental3d {
namespace {

template <typename T>
T siteValue(const std::vector<T>& values, PerioSite site, T missing) {
  const auto i = std::size_t(site);
  return i < values.size() ? values[i] : missing;
}

}  // namespace

int PerioToothData::depthAt(PerioSite site) const { return siteValue(depths, site, 0); }
bool PerioToothData::bleedingAt(PerioSite site) const { return siteValue<bool>(bleeding, site, false); }
bool PerioToothData::suppurationAt(PerioSite site) const { return siteValue<bool>(suppuration, site, false); }
int PerioToothData::recessionAt(PerioSite site) const { return siteValue(recession, site, 0); }

// The double fmod brings negative angles into 0 to 360. With 24 points, 50° lies a third of the
// way from point 3 to point 4, and -10° between points 23 and 0.
Eigen::Vector3d PerioOverlayGeometry::onRing(const std::vector<Eigen::Vector3d>& ring, double angleDeg) {
  const int n = int(ring.size());
  const double t = std::fmod(std::fmod(angleDeg, 360.0) + 360.0, 360.0) / (360.0 / n);
  const int k = int(std::floor(t));
  const double f = t - k;
  return ring[std::size_t(k % n)] * (1 - f) + ring[std::size_t((k + 1) % n)] * f;
}

std::vector<PerioSiteGeometry> PerioOverlayGeometry::sites(const SceneTooth& tooth, const PerioToothData& data) {
  std::vector<PerioSiteGeometry> out;
  if (tooth.cervical.size() < 3) return out;
  const Eigen::Vector3d& mesial = tooth.placement.mesial;
  const Eigen::Vector3d& buccal = tooth.placement.buccal;
  const Eigen::Vector3d apical = -tooth.placement.axis;
  // In PerioSite order, as angles from mesial (0°) through buccal (90°).
  constexpr double kBase[] = {45, 90, 135, 315, 270, 225};
  for (int s = 0; s < 6; ++s) {
    const auto site = PerioSite(s);
    if (data.depthAt(site) <= 0) continue;
    const double r = data.recessionAt(site);
    // Reversed on the lingual side so that lines start toward mesial there too: site 0 runs from
    // 26° to 64°, site 3 from 334° to 296°.
    const double sign = s < 3 ? 1 : -1;
    PerioSiteGeometry g;
    g.site = site;
    for (int j = 0; j < kPointsPerSite; ++j) {
      const double a = kBase[s] + (j / double(kPointsPerSite - 1) - 0.5) * kSpreadDeg * sign;
      const double rad = a * std::numbers::pi / 180;
      const Eigen::Vector3d dir = (mesial * std::cos(rad) + buccal * std::sin(rad)).normalized();
      // A negative recession moves the line toward the crown.
      g.points.push_back(onRing(tooth.cervical, a) + dir * kLift + apical * r);
      if (j == kPointsPerSite / 2) {
        g.center = g.points.back();
        g.outward = dir;
      }
    }
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace qiv::dental3d
