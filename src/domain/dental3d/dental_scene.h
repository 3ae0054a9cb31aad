#pragma once

// The whole geometry of one dentition, placed in the world with the jaws
// closed: every tooth of both arches with its crown, roots, canals, an implant
// that can be drawn in its place and its cervical outline, and the gum pieces.
// It knows no patient: what each tooth shows is chosen when it is drawn.

#include "domain/dental3d/arch_layout.h"
#include "domain/dental3d/gingiva_generator.h"
#include "domain/dental3d/mesh.h"
#include "domain/dental3d/tooth_generator.h"

#include <QString>
#include <memory>
#include <vector>

namespace qiv::dental3d {

struct SceneTooth {
  int tooth = 0;
  ToothPlacement placement;
  Mesh crown;
  Mesh roots;
  Mesh implant;
  std::vector<Polyline> canals;                   // one per root
  Polyline cervical;                              // 24 points
  Eigen::Vector3d tip = Eigen::Vector3d::Zero();  // on the crown axis at the crown's height
  // 3.5 mm beyond the crown along its axis, where the tooth number goes.
  Eigen::Vector3d labelAnchor = Eigen::Vector3d::Zero();
};

class DentalScene {
 public:
  // The scene of the dentition and detail level, built on the first request
  // and shared, unchanged, for the life of the process.
  static std::shared_ptr<const DentalScene> of(bool primary,
                                               const ToothGenerator& generator = ToothGenerator::standard());
  // "false/24/8/3": the cache key of a dentition and detail level.
  static QString keyOf(bool primary, const ToothGenerator& generator);
  // A fresh scene, outside the cache.
  static DentalScene build(bool primary, const ToothGenerator& generator);

  bool primary() const { return primary_; }
  // The upper arch, then the lower, each in ArchLayout3D::arch's order.
  const std::vector<SceneTooth>& teeth() const { return teeth_; }
  // Upper buccal, lingual and ridge pieces, then the lower ones, each in tooth order.
  const std::vector<GumPiece>& gums() const { return gums_; }
  // Every crown and gum piece; roots, canals and implants stay out of it.
  const Eigen::AlignedBox3d& bounds() const { return bounds_; }
  Eigen::Vector3d center() const { return bounds_.center(); }
  const SceneTooth* tooth(int number) const;
  // The opening of the lower jaw: the identity when closed.
  Eigen::Matrix4d jawTransform(double degrees) const;

 private:
  DentalScene() = default;
  bool primary_ = false;
  std::vector<SceneTooth> teeth_;
  std::vector<GumPiece> gums_;
  Eigen::AlignedBox3d bounds_;
};

}  // namespace qiv::dental3d
