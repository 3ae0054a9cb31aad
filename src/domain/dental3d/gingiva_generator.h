#pragma once

// The gums of one arch: one slot per tooth along the arch curve, three bands
// over each (buccal side, lingual side, the ridge between them), handed out
// per tooth and band so that the gum beside each tooth can be drawn, tinted
// or hidden by itself.

#include "domain/dental3d/arch_layout.h"
#include "domain/dental3d/mesh.h"

#include <cstdint>
#include <vector>

namespace qiv::dental3d {

enum class GumPart : std::uint8_t { buccal, lingual, ridge };

struct GumPiece {
  int tooth = 0;
  GumPart part = GumPart::buccal;
  Mesh mesh;  // world coordinates, every vertex of region gum
  // The middle point of the piece's middle column: pieces are drawn in the
  // order of its distance from the eye.
  Eigen::Vector3d anchor = Eigen::Vector3d::Zero();
};

struct GingivaGenerator {
  static constexpr int kToothSegments = 6;  // 7 columns of points along a tooth
  static constexpr int kSideRows = 7;       // points down each side
  static constexpr int kRidgeRows = 3;

  // The placements in the order of ArchLayout3D::arch and that arch's curve;
  // the buccal pieces of every tooth, then the lingual ones, then the ridges.
  static std::vector<GumPiece> arch(const std::vector<ToothPlacement>& placements, const ArchCurve& curve);
};

}  // namespace qiv::dental3d
