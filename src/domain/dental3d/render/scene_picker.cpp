/*
 * Finds the nearest crown or socket under a pointer position. pick builds one world ray,
 * re-expresses it for the moving lower jaw and hands the shown teeth to hitMesh or hitFan, which
 * both come down to intersect on single triangles. Nothing is kept between calls, so the result
 * rests on the settings and style passed in.
 */
#include "domain/dental3d/render/scene_picker.h"

#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace qiv::dental3d {

// Undoes projection and view for two points at clip depth −1 and 1. Screen y grows downward and
// clip y upward, hence the flip: in an 800 × 600 area, (200, 150) becomes (−0.5, 0.5).
PickRay ScenePicker::ray(const RenderSettings& settings, double x, double y) {
  const Eigen::Matrix4d m = settings.camera.projectionMatrix(settings.aspect()) * settings.camera.viewMatrix();
  const Eigen::Matrix4d inverse = m.inverse();
  const double nx = x / settings.width * 2 - 1, ny = 1 - y / settings.height * 2;
  const Eigen::Vector4d nearPoint = inverse * Eigen::Vector4d(nx, ny, -1, 1);
  const Eigen::Vector4d farPoint = inverse * Eigen::Vector4d(nx, ny, 1, 1);
  const Eigen::Vector3d from = nearPoint.head<3>() / nearPoint.w(), to = farPoint.head<3>() / farPoint.w();
  return {from, (to - from).normalized()};
}

std::optional<double> ScenePicker::intersect(const PickRay& ray, bool cullBackFaces, const Eigen::Vector3d& a,
                                             const Eigen::Vector3d& b, const Eigen::Vector3d& c) {
  const Eigen::Vector3d e1 = b - a, e2 = c - a;
  const Eigen::Vector3d p = ray.direction.cross(e2);
  const double det = e1.dot(p);
  // det is positive when the triangle's counter-clockwise side faces the ray, so culling drops
  // negative values too. Near zero the ray runs along the plane and the divisions by det below
  // would blow up.
  if (cullBackFaces ? det <= 1e-9 : std::abs(det) < 1e-9) return std::nullopt;
  const Eigen::Vector3d s = ray.origin - a;
  const double u = s.dot(p) / det;
  if (u < 0 || u > 1) return std::nullopt;
  const Eigen::Vector3d q = s.cross(e1);
  const double v = ray.direction.dot(q) / det;
  if (v < 0 || u + v > 1) return std::nullopt;
  const double t = e2.dot(q) / det;
  if (t <= 1e-6) return std::nullopt;
  return t;
}

std::optional<std::pair<double, MeshRegion>> ScenePicker::hitMesh(const Mesh& mesh, const PickRay& ray) {
  const Eigen::Vector3d v = mesh.center() - ray.origin;
  const double t = v.dot(ray.direction);
  // With a unit direction this is the squared distance from the sphere's centre to the ray's line:
  // a centre 13 mm from the origin with t = 12 lies 5 mm off, so a radius below 5 skips the
  // triangle loop.
  if (v.squaredNorm() - t * t > mesh.radius() * mesh.radius()) return std::nullopt;
  std::optional<std::pair<double, MeshRegion>> best;
  const auto idx = mesh.indices();
  for (int i = 0; i < mesh.triangleCount(); ++i) {
    const auto k = std::size_t(3 * i);
    const auto hit = intersect(ray, true, mesh.position(idx[k]), mesh.position(idx[k + 1]), mesh.position(idx[k + 2]));
    if (hit && (!best || *hit < best->first)) best = {{*hit, mesh.regionOfTriangle(i)}};
  }
  return best;
}

std::optional<double> ScenePicker::hitFan(const std::vector<Eigen::Vector3d>& outline, const PickRay& ray) {
  const std::size_t n = outline.size();
  if (n < 3) return std::nullopt;
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  for (const Eigen::Vector3d& p : outline) centre += p;
  centre /= double(n);
  std::optional<double> best;
  for (std::size_t i = 0; i < n; ++i) {
    const auto hit = intersect(ray, false, outline[i], outline[(i + 1) % n], centre);
    if (hit && (!best || *hit < *best)) best = hit;
  }
  return best;
}

std::optional<PickHit> ScenePicker::pick(const DentalScene& scene, const RenderSettings& settings,
                                         const SceneStyle& style, double x, double y) {
  const PickRay upper = ray(settings, x, y);
  // The lower teeth are tested in the jaw's own frame; the jaw moves rigidly,
  // so distances along both rays compare.
  const Eigen::Matrix4d jawInverse = scene.jawTransform(settings.jawOpeningDeg).inverse();
  // The origin takes the jaw's translation through w = 1, while the direction takes the rotation
  // alone.
  const PickRay lower{(jawInverse * upper.origin.homogeneous()).head<3>(),
                      (jawInverse.topLeftCorner<3, 3>() * upper.direction).normalized()};
  std::optional<PickHit> best;
  for (const SceneTooth& t : scene.teeth()) {
    if (!archShows(settings.arches, t.tooth)) continue;
    const PickRay& r = ToothAnatomy::isUpper(t.tooth) ? upper : lower;
    const ToothStyle s = style.styleOf(t.tooth);
    std::optional<PickHit> hit;
    // A visible tooth is tested by its crown even when its style also asks for a socket; a hidden
    // one without a socket cannot be picked.
    if (s.visible) {
      if (const auto h = hitMesh(t.crown, r)) hit = PickHit{t.tooth, h->second, h->first};
    } else if (s.socket) {
      if (const auto d = hitFan(t.cervical, r)) hit = PickHit{t.tooth, MeshRegion::gum, *d};
    }
    if (hit && (!best || hit->distance < best->distance)) best = hit;
  }
  return best;
}

}  // namespace qiv::dental3d
