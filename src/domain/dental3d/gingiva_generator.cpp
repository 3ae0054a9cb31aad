#include "domain/dental3d/gingiva_generator.h"

#include "domain/charting/dental_constants.h"

#include <cmath>
#include <numbers>

namespace qiv::dental3d {
namespace {

constexpr double kGumPi = std::numbers::pi;

// A value of a tooth and its two neighbours (a missing neighbour lends the
// tooth's own), blended so that adjacent slots agree where they meet.
struct SlotBlend {
  double own = 0;
  double distal = 0;
  double mesial = 0;

  // u: 0 at the slot's distal edge, 0.5 at its middle, 1 at its mesial edge.
  double at(double u) const {
    const bool towardMesial = u >= 0.5;
    const double v = towardMesial ? mesial : distal;
    const double w = towardMesial ? 2 * u - 1 : 1 - 2 * u;
    return own + ((v + own) / 2 - own) * w;
  }
};

struct SlotPoint {
  Eigen::Vector3d position;
  Eigen::Vector3d outward;
};

struct GumSlot {
  const ToothPlacement* placement;
  const ArchCurve* curve;
  bool mirrored;
  bool upper;
  SlotBlend halfDepth;
  SlotBlend cervicalZ;
  double width;
  Eigen::Vector3d crownward;

  SlotPoint pointAt(double u) const {
    const double s = placement->arcPosition + width / 2 - width * u;
    const ArchPoint p = curve->at(mirrored, s);
    return {{p.position.x(), p.position.y() + (upper ? 2 : 0), cervicalZ.at(u)}, p.outward};
  }

  // The crest across the slot, lingual to buccal, 1.28 mm from the crowns over
  // the middle of the tooth and 0.08 mm at the slot's edges.
  std::vector<Eigen::Vector3d> ridgeRow(int count, double u) const {
    const SlotPoint p = pointAt(u);
    const double h = halfDepth.at(u);
    const double c = std::cos((u - 0.5) * 2 * kGumPi);
    std::vector<Eigen::Vector3d> row;
    for (int i = 0; i < count; ++i)
      row.push_back(p.position + p.outward * ((2.0 * i / (count - 1) - 1) * h) +
                    crownward * ((1 - c - 0.8) * 0.6 - 0.8));
    return row;
  }

  // One side from the gum margin (the papilla raised toward the crowns at the
  // slot's edges) over its bulge down to `drop` away from the crowns.
  std::vector<Eigen::Vector3d> sideRow(int count, double u, bool buccal) const {
    const SlotPoint p = pointAt(u);
    const double h = halfDepth.at(u);
    const Eigen::Vector3d d = buccal ? p.outward : Eigen::Vector3d(-p.outward);
    const double bulge = buccal ? 3.5 : 2.5, drop = buccal ? 7 : 5;
    const double crest = 1 - std::cos((u - 0.5) * 2 * kGumPi) - 0.8;
    std::vector<Eigen::Vector3d> row;
    for (int i = 0; i < count; ++i) {
      const double e = double(i) / (count - 1);
      row.push_back(p.position + d * (h + bulge * std::sin(kGumPi * e)) +
                    crownward * (crest * (1 - e) * (1 - e) - drop * (1 - std::cos(kGumPi * e / 2))));
    }
    return row;
  }

  std::vector<Eigen::Vector3d> row(GumPart part, double u) const {
    switch (part) {
      case GumPart::buccal: return sideRow(GingivaGenerator::kSideRows, u, true);
      case GumPart::lingual: return sideRow(GingivaGenerator::kSideRows, u, false);
      case GumPart::ridge: break;
    }
    return ridgeRow(GingivaGenerator::kRidgeRows, u);
  }

  // The side a part's faces turn to, taken at the middle of the slot.
  Eigen::Vector3d outwardOf(GumPart part) const {
    const Eigen::Vector3d n = pointAt(0.5).outward;
    switch (part) {
      case GumPart::buccal: return n + 0.6 * crownward;
      case GumPart::lingual: return -n + 0.6 * crownward;
      case GumPart::ridge: break;
    }
    return crownward;
  }
};

double gumHalfDepth(int tooth) { return ToothAnatomy::dims(tooth).buccolingual / 2 * 0.84 + 0.15; }

std::vector<GumSlot> slotsOf(const std::vector<ToothPlacement>& placements, const ArchCurve& curve) {
  std::vector<GumSlot> slots;
  const int n = int(placements.size());
  for (int i = 0; i < n; ++i) {
    const ToothPlacement& own = placements[std::size_t(i)];
    const ToothPlacement* previous = i > 0 ? &placements[std::size_t(i - 1)] : nullptr;
    const ToothPlacement* next = i + 1 < n ? &placements[std::size_t(i + 1)] : nullptr;
    const bool right = ToothAnatomy::isRight(own.tooth);
    // Along the list the right quadrant runs toward the midline, the left away from it.
    const ToothPlacement* distal = right ? previous : next;
    const ToothPlacement* mesial = right ? next : previous;
    auto blend = [&](auto value) {
      return SlotBlend{value(own), distal ? value(*distal) : value(own), mesial ? value(*mesial) : value(own)};
    };
    const bool upper = ToothAnatomy::isUpper(own.tooth);
    slots.push_back({&own, &curve, !right, upper, blend([](const ToothPlacement& p) { return gumHalfDepth(p.tooth); }),
                     blend([](const ToothPlacement& p) { return p.position.z(); }),
                     ToothAnatomy::dims(own.tooth).mesiodistal + 0.3, Eigen::Vector3d(0, 0, upper ? -1 : 1)});
  }
  return slots;
}

void appendPieces(std::vector<GumPiece>& out, const std::vector<GumSlot>& slots, GumPart part, int count) {
  constexpr int columns = GingivaGenerator::kToothSegments + 1;
  MeshBuilder b;
  for (const GumSlot& slot : slots)
    for (int j = 0; j < columns; ++j) {
      // Columns run the same way along the whole arch.
      const double u = slot.mirrored ? 1 - double(j) / (columns - 1) : double(j) / (columns - 1);
      for (const Eigen::Vector3d& p : slot.row(part, u)) b.vertex(MeshRegion::gum, p);
    }
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const Eigen::Vector3d o = slots[s].outwardOf(part);
    for (int j = 0; j + 1 < columns; ++j)
      for (int i = 0; i + 1 < count; ++i) {
        const int base = int(s) * columns * count + j * count;
        const int a = base + i, bb = base + i + 1, c = base + count + i + 1, d = base + count + i;
        if (b.faceNormal(a, bb, c).dot(o) >= 0) b.quad(a, bb, c, d);
        else b.quad(a, d, c, bb);
      }
  }
  // One band for the arch, so that normals weld across the slot edges.
  const Mesh band = b.build();
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const int from = int(s) * columns * count;
    out.push_back({slots[s].placement->tooth, part, band.subset(from, from + columns * count),
                   slots[s].row(part, 0.5)[std::size_t(count / 2)]});
  }
}

}  // namespace

std::vector<GumPiece> GingivaGenerator::arch(const std::vector<ToothPlacement>& placements, const ArchCurve& curve) {
  const std::vector<GumSlot> slots = slotsOf(placements, curve);
  std::vector<GumPiece> pieces;
  pieces.reserve(3 * slots.size());
  appendPieces(pieces, slots, GumPart::buccal, kSideRows);
  appendPieces(pieces, slots, GumPart::lingual, kSideRows);
  appendPieces(pieces, slots, GumPart::ridge, kRidgeRows);
  return pieces;
}

}  // namespace qiv::dental3d
