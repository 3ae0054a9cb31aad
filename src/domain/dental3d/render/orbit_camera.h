#pragma once

// The one eye through which the 3D chart is seen: an orbit camera circling a
// target, the settings a frame is drawn with, and the named views (presets,
// one tooth, one surface) computed from the scene's geometry.

#include "domain/dental3d/mesh.h"

#include <Eigen/Core>
#include <memory>
#include <optional>

namespace qiv::dental3d {

class DentalScene;

// An immutable value: every change gives a new camera, whose distance stays
// within [25, 600] mm, heading within (−180, 180] and elevation within [−89, 89].
class OrbitCamera {
 public:
  static constexpr double kMinDistance = 25;
  static constexpr double kMaxDistance = 600;
  static constexpr double kNear = 4;
  static constexpr double kFar = 1500;

  // Built as given, unclamped (a fitted view, the inside view); copyWith clamps.
  OrbitCamera(const Eigen::Vector3d& target, double distance, double yawDeg, double pitchDeg, double fovDeg);

  const Eigen::Vector3d& target() const { return target_; }
  double distance() const { return distance_; }
  // 0: the eye in front (+y); +90: on the patient's right (+x).
  double yawDeg() const { return yawDeg_; }
  // Positive: the eye above the target.
  double pitchDeg() const { return pitchDeg_; }
  double fovDeg() const { return fovDeg_; }

  struct Change {
    std::optional<Eigen::Vector3d> target;
    std::optional<double> distance;
    std::optional<double> yawDeg;
    std::optional<double> pitchDeg;
  };
  OrbitCamera copyWith(const Change& change) const;
  OrbitCamera orbited(double dYaw, double dPitch) const;
  // Moves the target in the screen plane so that the scene follows the pointer (y down).
  OrbitCamera panned(double dx, double dy, double viewportHeight) const;
  // Above 1 moves closer.
  OrbitCamera zoomed(double factor) const;

  // Degrees into (−180, 180].
  static double wrap(double degrees);
  // The eye distance at which a sphere fills the view with a 5 % margin.
  static double distanceToFit(double radius, double fovDeg, double aspect);

  // Unit vector from the target to the eye.
  Eigen::Vector3d direction() const;
  Eigen::Vector3d position() const;
  Eigen::Vector3d forward() const;
  Eigen::Vector3d right() const;
  Eigen::Vector3d up() const;
  // Look-at with world up +z; the eye looks along its own −z.
  Eigen::Matrix4d viewMatrix() const;
  // Symmetric perspective, clip depth −1…1, near 4 mm, far 1500 mm.
  Eigen::Matrix4d projectionMatrix(double aspect) const;

  friend bool operator==(const OrbitCamera&, const OrbitCamera&) = default;

 private:
  Eigen::Vector3d target_;
  double distance_;
  double yawDeg_;
  double pitchDeg_;
  double fovDeg_;
};

enum class ArchVisibility { both, upperOnly, lowerOnly };

// Whether a tooth (or the gum beside it) of this number is shown.
bool archShows(ArchVisibility arches, int tooth);

struct RenderSettings {
  double width = 0;  // logical pixels
  double height = 0;
  OrbitCamera camera{Eigen::Vector3d::Zero(), 100, 0, 0, 30};
  double jawOpeningDeg = 0;
  ArchVisibility arches = ArchVisibility::both;
  bool showGums = true;
  bool xray = false;

  // width / height, 1 when the height is 0.
  double aspect() const { return height == 0 ? 1 : width / height; }
  friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

struct ChartView {
  OrbitCamera camera;
  ArchVisibility arches = ArchVisibility::both;
};

// Front, Right, Left, Upper, Lower and Inside.
enum class ChartViewPreset { facial, right, left, upperOcclusal, lowerOcclusal, inside };

// Views computed over one scene; made anew for each request.
class ChartViews {
 public:
  explicit ChartViews(const DentalScene& scene) : scene_(scene) {}

  ChartView preset(ChartViewPreset preset, double aspect) const;
  ChartView fit(double aspect) const { return preset(ChartViewPreset::facial, aspect); }
  // Keeps the camera's angles and frames one tooth, its crown's radius scaled by `fit`.
  ChartView tooth(int tooth, const OrbitCamera& camera, ArchVisibility arches, double aspect, double fit = 1.9) const;
  // Aimed at one surface of one tooth.
  ChartView surface(int tooth, std::optional<MeshRegion> region, double aspect) const;

 private:
  OrbitCamera fitCamera(const Eigen::Vector3d& target, double radius, double aspect) const;
  double sceneRadius() const;
  double archRadius() const;
  Eigen::Vector3d archCenter(bool upper) const;

  const DentalScene& scene_;
};

}  // namespace qiv::dental3d
