/*
 * Turns a target, distance, yaw and pitch into the eye position and matrices of an orbiting
 * camera, and picks such cameras for the chart's views. Orbiting, panning and zooming leave the
 * camera as it is and return a new one through copyWith(), which applies the limits. ChartViews
 * mostly frames a sphere around the scene, an arch or a crown, then turns the camera to the wanted
 * side. World z is up.
 */
#include "domain/dental3d/render/orbit_camera.h"

#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qiv::dental3d {
namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The heading that puts the eye on the side of the target that v points to.
double yawOf(const Eigen::Vector3d& v) { return std::atan2(v.x(), v.y()) * 180 / std::numbers::pi; }

}  // namespace

OrbitCamera::OrbitCamera(const Eigen::Vector3d& target, double distance, double yawDeg, double pitchDeg, double fovDeg)
    : target_(target), distance_(distance), yawDeg_(yawDeg), pitchDeg_(pitchDeg), fovDeg_(fovDeg) {}

// The pitch stops at 89° because looking straight along world z would make the cross products
// behind right() and viewMatrix() vanish.
OrbitCamera OrbitCamera::copyWith(const Change& change) const {
  return OrbitCamera(
      change.target.value_or(target_), std::clamp(change.distance.value_or(distance_), kMinDistance, kMaxDistance),
      wrap(change.yawDeg.value_or(yawDeg_)), std::clamp(change.pitchDeg.value_or(pitchDeg_), -89.0, 89.0), fovDeg_);
}

OrbitCamera OrbitCamera::orbited(double dYaw, double dPitch) const {
  return copyWith({.yawDeg = yawDeg_ + dYaw, .pitchDeg = pitchDeg_ + dPitch});
}

OrbitCamera OrbitCamera::panned(double dx, double dy, double viewportHeight) const {
  // World length of one pixel at the target's depth: distance 200, a 30° field and 800 pixels give
  // about 0.134. The target moves against dx, so the scene follows the drag.
  const double s = distance_ * 2 * std::tan(radians(fovDeg_) / 2) / viewportHeight;
  return copyWith({.target = Eigen::Vector3d(target_ - right() * (dx * s) + up() * (dy * s))});
}

OrbitCamera OrbitCamera::zoomed(double factor) const { return copyWith({.distance = distance_ / factor}); }

// Into (-180, 180]: 190 becomes -170, -190 becomes 170 and -180 becomes 180.
double OrbitCamera::wrap(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360;
  return r > 180 ? r - 360 : r;
}

// The sine is used because the edge of the view must touch the sphere itself, not its middle disc.
// The narrower of the vertical and horizontal half angles decides. Radius 10 at 30° and aspect 1
// gives 10 / 0.2588 * 1.05, about 40.6.
double OrbitCamera::distanceToFit(double radius, double fovDeg, double aspect) {
  const double h = radians(fovDeg) / 2;
  const double a = std::min(h, std::atan(std::tan(h) * aspect));
  return radius / std::sin(a) * 1.05;
}

// From the target to the eye: yaw 0 puts the eye on the +y side, yaw 90 on +x, and a positive
// pitch raises it.
Eigen::Vector3d OrbitCamera::direction() const {
  const double yaw = radians(yawDeg_), pitch = radians(pitchDeg_);
  return {std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch)};
}

Eigen::Vector3d OrbitCamera::position() const { return target_ + direction() * distance_; }
Eigen::Vector3d OrbitCamera::forward() const { return -direction(); }
Eigen::Vector3d OrbitCamera::right() const { return forward().cross(Eigen::Vector3d::UnitZ()).normalized(); }
Eigen::Vector3d OrbitCamera::up() const { return right().cross(forward()).normalized(); }

// The rows are the camera's right, up and backward axes; the eye goes to the origin and the target
// onto negative z.
Eigen::Matrix4d OrbitCamera::viewMatrix() const {
  const Eigen::Vector3d eye = position();
  const Eigen::Vector3d z = (eye - target_).normalized();
  const Eigen::Vector3d x = Eigen::Vector3d::UnitZ().cross(z).normalized();
  const Eigen::Vector3d y = z.cross(x);
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.row(0) << x.transpose(), -x.dot(eye);
  m.row(1) << y.transpose(), -y.dot(eye);
  m.row(2) << z.transpose(), -z.dot(eye);
  return m;
}

// After the division by w, depth runs from -1 at kNear to 1 at kFar; the -1 in the last row makes
// w the distance in front of the eye.
Eigen::Matrix4d OrbitCamera::projectionMatrix(double aspect) const {
  const double f = 1 / std::tan(radians(fovDeg_) / 2);
  Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
  m(0, 0) = f / aspect;
  m(1, 1) = f;
  m(2, 2) = (kFar + kNear) / (kNear - kFar);
  m(2, 3) = 2 * kFar * kNear / (kNear - kFar);
  m(3, 2) = -1;
  return m;
}

bool archShows(ArchVisibility arches, int tooth) {
  switch (arches) {
    case ArchVisibility::both: return true;
    case ArchVisibility::upperOnly: return ToothAnatomy::isUpper(tooth);
    case ArchVisibility::lowerOnly: return !ToothAnatomy::isUpper(tooth);
  }
  return true;
}

OrbitCamera ChartViews::fitCamera(const Eigen::Vector3d& target, double radius, double aspect) const {
  return OrbitCamera(target, OrbitCamera::distanceToFit(radius, 30, aspect), 0, 0, 30);
}

double ChartViews::sceneRadius() const { return scene_.bounds().sizes().maxCoeff() / 2; }

double ChartViews::archRadius() const {
  const ArchForm form = ArchForm::of(scene_.primary(), true);
  return std::max(form.halfWidth, form.depth / 2) + 8;
}

// Each tooth weighs the same whatever its size; an arch without teeth gives the origin.
Eigen::Vector3d ChartViews::archCenter(bool upper) const {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  int n = 0;
  for (const SceneTooth& t : scene_.teeth())
    if (ToothAnatomy::isUpper(t.tooth) == upper) {
      sum += t.crown.center();
      ++n;
    }
  return n == 0 ? sum : Eigen::Vector3d(sum / n);
}

ChartView ChartViews::preset(ChartViewPreset preset, double aspect) const {
  const OrbitCamera base = fitCamera(scene_.center(), sceneRadius(), aspect);
  switch (preset) {
    case ChartViewPreset::facial: return {base.copyWith({.yawDeg = 0.0, .pitchDeg = 8.0}), ArchVisibility::both};
    case ChartViewPreset::right: return {base.copyWith({.yawDeg = 90.0, .pitchDeg = 5.0}), ArchVisibility::both};
    case ChartViewPreset::left: return {base.copyWith({.yawDeg = -90.0, .pitchDeg = 5.0}), ArchVisibility::both};
    case ChartViewPreset::upperOcclusal:
      // The eye looks up from below, where the lower arch would stand in between if it were shown.
      return {fitCamera(archCenter(true), archRadius(), aspect).copyWith({.yawDeg = 0.0, .pitchDeg = -80.0}),
              ArchVisibility::upperOnly};
    case ChartViewPreset::lowerOcclusal:
      return {fitCamera(archCenter(false), archRadius(), aspect).copyWith({.yawDeg = 0.0, .pitchDeg = 80.0}),
              ArchVisibility::lowerOnly};
    // This view is built directly, without fitting or limits: yaw 180 at distance 32 from y = -8
    // puts the eye at y = -40.
    case ChartViewPreset::inside: break;
  }
  // Behind the front teeth, inside the arch, looking forward at their tongue sides.
  return {OrbitCamera(Eigen::Vector3d(0, -8, 0), 32, 180, 0, 70), ArchVisibility::both};
}

// Keeps the camera's angles and field of view; an unknown tooth leaves the camera unchanged. A fit
// of 2 frames twice the crown's radius.
ChartView ChartViews::tooth(int tooth, const OrbitCamera& camera, ArchVisibility arches, double aspect,
                            double fit) const {
  const SceneTooth* t = scene_.tooth(tooth);
  if (!t) return {camera, arches};
  return {camera.copyWith({.target = t->crown.center(),
                           .distance = OrbitCamera::distanceToFit(t->crown.radius() * fit, camera.fovDeg(), aspect)}),
          arches};
}

ChartView ChartViews::surface(int tooth, std::optional<MeshRegion> region, double aspect) const {
  const SceneTooth* t = scene_.tooth(tooth);
  if (!t) return fit(aspect);
  const bool upper = ToothAnatomy::isUpper(tooth);
  const Eigen::Vector3d& buccal = t->placement.buccal;
  const Eigen::Vector3d& mesial = t->placement.mesial;
  const OrbitCamera base = fitCamera(t->crown.center(), t->crown.radius() * 1.9, aspect);
  const ArchVisibility own = upper ? ArchVisibility::upperOnly : ArchVisibility::lowerOnly;
  // The eye below the occlusal plane for an upper tooth, above it for a lower one.
  auto view = [&](double yaw, double pitch, ArchVisibility arches) {
    return ChartView{base.copyWith({.yawDeg = yaw, .pitchDeg = upper ? -pitch : pitch}), arches};
  };
  // Without a region the tooth is shown from its buccal side.
  switch (region.value_or(MeshRegion::buccal)) {
    case MeshRegion::lingual: return view(yawOf(-buccal), 20, own);
    // For an upper tooth 75 turns into -75; the other arch is hidden, as it would cover the biting
    // surface.
    case MeshRegion::occlusal: return view(yawOf(buccal), 75, own);
    case MeshRegion::mesial: return view(yawOf(mesial), 12, own);
    case MeshRegion::distal: return view(yawOf(-mesial), 12, own);
    case MeshRegion::buccal:
    case MeshRegion::root:
    case MeshRegion::gum: break;
  }
  return view(yawOf(buccal), 12, ArchVisibility::both);
}

}  // namespace qiv::dental3d
