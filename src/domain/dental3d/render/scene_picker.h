#pragma once

// What lies under the pointer on the 3D chart: a ray from the camera through
// the pointer into the scene as it was drawn (camera, jaw opening, arch
// visibility and tooth styles), tested against the real crown triangles.

#include "domain/dental3d/mesh.h"
#include "domain/dental3d/render/orbit_camera.h"
#include "domain/dental3d/render/scene_renderer.h"

#include <Eigen/Core>
#include <optional>
#include <vector>

namespace qiv::dental3d {

class DentalScene;

struct PickHit {
  int tooth = 0;
  MeshRegion region = MeshRegion::occlusal;  // gum for a removed tooth's socket
  double distance = 0;                       // mm along the ray
};

struct PickRay {
  Eigen::Vector3d origin;
  Eigen::Vector3d direction;  // unit
};

struct ScenePicker {
  // The nearest crown (or a removed tooth's socket) under (x, y), in the
  // drawing area's logical pixels from its top-left corner.
  static std::optional<PickHit> pick(const DentalScene& scene, const RenderSettings& settings, const SceneStyle& style,
                                     double x, double y);
  // From the near plane toward the far plane through the pointer.
  static PickRay ray(const RenderSettings& settings, double x, double y);
  // The nearest front-facing crown triangle: its distance and region.
  static std::optional<std::pair<double, MeshRegion>> hitMesh(const Mesh& mesh, const PickRay& ray);
  // The fan of an outline around its centroid, seen from either side.
  static std::optional<double> hitFan(const std::vector<Eigen::Vector3d>& outline, const PickRay& ray);
  // Möller–Trumbore; none when grazing, outside, or at or behind the origin.
  static std::optional<double> intersect(const PickRay& ray, bool cullBackFaces, const Eigen::Vector3d& a,
                                         const Eigen::Vector3d& b, const Eigen::Vector3d& c);
};

}  // namespace qiv::dental3d
