/*
 * Assembles the full 3D model of a dentition, teeth and gums, and shares it between callers. of()
 * looks the scene up by dentition and mesh resolution and calls build() on a miss; build() lays
 * out each arch, generates every tooth in its local frame and moves it into the world by its
 * placement matrix. The geometry is stored with the jaw closed, and jawTransform() supplies the
 * opening separately.
 */
#include "domain/dental3d/dental_scene.h"

#include "domain/charting/dental_constants.h"

#include <map>
#include <mutex>

namespace qiv::dental3d {
namespace {

// The added fourth coordinate of 1 makes the matrix's translation apply; directions must not go
// through here.
Eigen::Vector3d placed(const Eigen::Matrix4d& m, const Eigen::Vector3d& p) { return (m * p.homogeneous()).head<3>(); }

Polyline placedAll(const Eigen::Matrix4d& m, const Polyline& points) {
  Polyline out;
  out.reserve(points.size());
  for (const Eigen::Vector3d& p : points) out.push_back(placed(m, p));
  return out;
}

}  // namespace

// Scenes with equal keys are shared, so a generator setting that changes the meshes has to be part
// of the key.
QString DentalScene::keyOf(bool primary, const ToothGenerator& generator) {
  return QStringLiteral("%1/%2/%3/%4")
      .arg(primary ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(generator.segments())
      .arg(generator.rings())
      .arg(generator.capRows());
}

std::shared_ptr<const DentalScene> DentalScene::of(bool primary, const ToothGenerator& generator) {
  // Built once per key and never evicted: at most four scenes. A snapshot for
  // a document may be made off the event loop, so the map takes a lock.
  static std::mutex lock;
  static std::map<QString, std::shared_ptr<const DentalScene>> cache;
  const QString key = keyOf(primary, generator);
  const std::lock_guard<std::mutex> hold(lock);
  // A new key starts as a null pointer, which triggers the build. The lock is held meanwhile, so a
  // second caller waits and receives the same scene. If build() throws, the entry stays null and
  // the next call tries again.
  auto& scene = cache[key];
  if (!scene) scene = std::make_shared<const DentalScene>(build(primary, generator));
  return scene;
}

DentalScene DentalScene::build(bool primary, const ToothGenerator& generator) {
  DentalScene scene;
  scene.primary_ = primary;
  scene.teeth_.reserve(primary ? 20 : 32);
  for (const bool upper : {true, false}) {
    const std::vector<ToothPlacement> placements = ArchLayout3D::arch(primary, upper);
    const ArchCurve curve(ArchForm::of(primary, upper));
    for (const ToothPlacement& placement : placements) {
      const int t = placement.tooth;
      const Eigen::Matrix4d& m = placement.matrix;
      const double crownHeight = ToothAnatomy::dims(t).crownHeight;
      SceneTooth tooth;
      tooth.tooth = t;
      tooth.placement = placement;
      tooth.crown = generator.crown(t).transformed(m);
      tooth.roots = generator.roots(t).transformed(m);
      tooth.implant = generator.implant(t).transformed(m);
      for (const Polyline& canal : generator.canals(t)) tooth.canals.push_back(placedAll(m, canal));
      tooth.cervical = placedAll(m, generator.cervicalOutline(t));
      tooth.tip = placed(m, {0, 0, crownHeight});
      // 3.5 mm beyond the crown tip along the tooth's own axis, so the anchor follows the tilt.
      tooth.labelAnchor = placement.position + placement.axis * (crownHeight + 3.5);
      scene.teeth_.push_back(std::move(tooth));
    }
    std::vector<GumPiece> pieces = GingivaGenerator::arch(placements, curve);
    scene.gums_.insert(scene.gums_.end(), std::make_move_iterator(pieces.begin()),
                       std::make_move_iterator(pieces.end()));
  }
  // Starts from a real crown so that the box holds nothing but geometry; either dentition has
  // teeth, so front() is valid. Roots, canals and implants are left out of the bounds.
  scene.bounds_ = scene.teeth_.front().crown.bounds();
  for (const SceneTooth& tooth : scene.teeth_) scene.bounds_.extend(tooth.crown.bounds());
  for (const GumPiece& piece : scene.gums_) scene.bounds_.extend(piece.mesh.bounds());
  return scene;
}

// Null for a number outside this dentition, such as 18 in a primary scene. The pointer refers into
// the scene and lasts only as long as it does.
const SceneTooth* DentalScene::tooth(int number) const {
  for (const SceneTooth& t : teeth_)
    if (t.tooth == number) return &t;
  return nullptr;
}

Eigen::Matrix4d DentalScene::jawTransform(double degrees) const {
  // Gives the exact identity for a closed jaw, without rounding from moving to the hinge and back.
  if (degrees == 0) return Eigen::Matrix4d::Identity();
  return ArchLayout3D::jawTransform(primary_, degrees);
}

}  // namespace qiv::dental3d
