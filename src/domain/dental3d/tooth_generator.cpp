/*
 * Builds the meshes and lines of one tooth from the dimensions, kind, cusps and root specs that
 * ToothAnatomy gives for its number. Each mesh method fills its own MeshBuilder: vertices are laid
 * down in rings or loops of equal steps from angle 0, neighbours are joined by strips of quads,
 * and a fan to one point closes an end. The winding of each face is chosen by testing its normal,
 * so strips may be built upward or downward. Crown, trunk and outline use the same section at the
 * cervical line, and roots and canals bend by the same drift, which keeps the parts aligned.
 */
#include "domain/dental3d/tooth_generator.h"

#include "domain/charting/dental_constants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qiv::dental3d {
namespace {

constexpr double kPi = std::numbers::pi;

// Eases from 0 to 1 with zero slope at both ends; x is clamped first, so values outside 0..1 hold
// the end value instead of following the cubic.
double smoothStep(double x) {
  const double c = std::clamp(x, 0.0, 1.0);
  return c * c * (3 - 2 * c);
}

// A size factor along the crown wall, t = 0 at the cervical line and 1 at the
// top of the wall: either a plain rise from `base` to 1, or a bulge that rises
// to 1 at the height of contour `peak` and falls to `tip` at the top.
struct CrownCurve {
  // When false, only `base` is read and `peak` and `tip` have no effect.
  bool bulges;
  double base;
  double peak = 0;
  double tip = 0;

  double operator()(double t) const {
    if (!bulges) return base + (1 - base) * smoothStep(t);
    if (t < peak) return base + (1 - base) * smoothStep(t / peak);
    // Both branches give 1 at the peak, so the curve has no step there; `peak` must stay below 1
    // for this division. A premolar's width factor runs from 0.84 at t = 0 through 1 at t = 0.35
    // to 0.8 at t = 1.
    return 1 - (1 - tip) * smoothStep((t - peak) / (1 - peak));
  }
};

struct CrownProfile {
  // Superellipse exponent of the section: 2 gives a plain ellipse, larger values square it off.
  double exponent;
  double lingualScale;
  // Share of the crown height taken by the side wall; the cap begins where it ends.
  double wallFraction;
  // Rise of the cap's centre above the top of the wall before cusps are added, in millimetres and
  // not scaled by the crown height.
  double domeHeight;
  CrownCurve widthCurve;
  CrownCurve depthCurve;
};

// The braces fill CrownProfile in field order, so reordering its fields would shift these numbers.
// The profiles are statics, which keeps the returned reference valid after the call.
const CrownProfile& profileOf(ToothKind kind) {
  static const CrownProfile incisor{2.2, 0.82, 0.96, 0.12, {false, 0.76}, {true, 0.92, 0.28, 0.16}};
  static const CrownProfile canine{2.3, 0.88, 0.8, 0.3, {true, 0.86, 0.3, 0.55}, {true, 0.9, 0.3, 0.4}};
  static const CrownProfile premolar{2.6, 0.94, 0.82, 0.4, {true, 0.84, 0.35, 0.8}, {true, 0.84, 0.35, 0.7}};
  static const CrownProfile molar{3, 0.94, 0.82, 0.5, {true, 0.84, 0.35, 0.86}, {true, 0.84, 0.35, 0.78}};
  switch (kind) {
    case ToothKind::centralIncisor:
    case ToothKind::lateralIncisor: return incisor;
    case ToothKind::canine: return canine;
    case ToothKind::firstPremolar:
    case ToothKind::secondPremolar: return premolar;
    case ToothKind::firstMolar:
    case ToothKind::secondMolar:
    case ToothKind::thirdMolar: return molar;
  }
  return molar;
}

double signOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A point of the crown section: a superellipse of half width a (mesiodistal)
// and half depth b (buccolingual), its lingual half narrowed.
Eigen::Vector3d sectionPoint(const CrownProfile& profile, double theta, double a, double b) {
  // With exponent n, raising the cosine and sine to 2/n makes |x/a|^n + |y/b|^n equal 1. At 45
  // degrees a molar (n = 3) reaches x = 0.794a, where an ellipse would reach 0.707a.
  const double e = 2 / profile.exponent;
  const double c = std::cos(theta), s = std::sin(theta);
  // The power is taken of the absolute value, since a negative base with a fractional exponent
  // gives NaN; signOf then puts the point back in its quadrant.
  const double x = a * signOf(c) * std::pow(std::abs(c), e);
  double y = b * signOf(s) * std::pow(std::abs(s), e);
  if (y < 0) y *= profile.lingualScale;
  return {x, y, 0};
}

double floorModulo(double v, double m) {
  // std::fmod keeps the sign of v, so a negative remainder is lifted by m: -30 modulo 360 gives
  // 330.
  const double r = std::fmod(v, m);
  return r < 0 ? r + m : r;
}

MeshRegion wallRegionAt(double degrees) {
  const double m = floorModulo(degrees, 360);
  // The mesial quarter straddles angle 0 and so needs two tests; each quarter includes its lower
  // bound and excludes its upper one.
  if (m < 45 || m >= 315) return MeshRegion::mesial;
  if (m < 135) return MeshRegion::buccal;
  if (m < 225) return MeshRegion::distal;
  return MeshRegion::lingual;
}

// Vertex indices by segment: segment i runs from starts[i] to ends[i]. Inside one region ends[i]
// equals starts[i + 1]; at a region border they are two vertices at the same place.
struct SegmentRing {
  std::vector<int> starts;
  std::vector<int> ends;
};

// One ring of n segments at height z. Without a fixed region each segment
// takes the region of its middle angle, and a vertex at a region border is
// doubled so that no triangle spans two regions.
SegmentRing makeRing(MeshBuilder& b, int n, const CrownProfile& profile, std::optional<MeshRegion> fixed,
                     double halfWidth, double halfDepth, double z) {
  const double step = 2 * kPi / n;
  std::vector<MeshRegion> regions(static_cast<std::size_t>(n));
  // The middle angle keeps a segment clear of the borders. With 24 segments, segment 2 (middle
  // 37.5 degrees) is mesial and segment 3 (52.5) buccal, so the vertex at 45 degrees is doubled;
  // with four such borders the ring makes 28 vertex calls instead of 24.
  for (int i = 0; i < n; ++i) regions[std::size_t(i)] = fixed ? *fixed : wallRegionAt((i + 0.5) * step * 180 / kPi);
  auto add = [&](int i, double angle) {
    Eigen::Vector3d p = sectionPoint(profile, angle, halfWidth, halfDepth);
    p.z() = z;
    return b.vertex(regions[std::size_t(i)], p);
  };
  SegmentRing ring;
  ring.starts.resize(std::size_t(n));
  ring.ends.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    const auto k = std::size_t(i);
    ring.starts[k] = i > 0 && regions[k] == regions[k - 1] ? ring.ends[k - 1] : add(i, i * step);
    // The last segment closes onto the first vertex when the regions agree; otherwise it adds its
    // own vertex at the full turn.
    ring.ends[k] = i == n - 1 && regions[k] == regions[0] ? ring.starts[0] : add(i, (i + 1) * step);
  }
  return ring;
}

// Only the sign of the dot product matters; a face exactly edge-on to `direction` counts as facing
// it, so its given order is kept.
bool facesToward(const MeshBuilder& b, int a, int c1, int c2, const Eigen::Vector3d& direction) {
  return b.faceNormal(a, c1, c2).dot(direction) >= 0;
}

// The side wall between two rings, every face turned away from the tooth axis.
void joinRings(MeshBuilder& b, int n, const SegmentRing& lower, const SegmentRing& upper) {
  for (int i = 0; i < n; ++i) {
    const auto k = std::size_t(i);
    const double phi = (i + 0.5) * 2 * kPi / n;
    const int a = lower.starts[k], bb = lower.ends[k], c = upper.ends[k], d = upper.starts[k];
    // One triangle decides the winding of the whole quad. This lets the crown pass its rings from
    // the bottom up and the root trunk from the top down.
    if (facesToward(b, a, bb, c, {std::cos(phi), std::sin(phi), 0})) b.quad(a, bb, c, d);
    else b.quad(a, d, c, bb);
  }
}

// The same between two plain loops of equal length.
void joinLoops(MeshBuilder& b, const std::vector<int>& lower, const std::vector<int>& upper) {
  const int k = int(lower.size());
  for (int i = 0; i < k; ++i) {
    const double phi = (i + 0.5) * 2 * kPi / k;
    const int a = lower[std::size_t(i)], bb = lower[std::size_t((i + 1) % k)];
    const int c = upper[std::size_t((i + 1) % k)], d = upper[std::size_t(i)];
    if (facesToward(b, a, bb, c, {std::cos(phi), std::sin(phi), 0})) b.quad(a, bb, c, d);
    else b.quad(a, d, c, bb);
  }
}

// Triangles from a loop to one point, each turned toward `facing`.
void fanLoop(MeshBuilder& b, const std::vector<int>& loop, int point, const Eigen::Vector3d& facing) {
  const std::size_t k = loop.size();
  for (std::size_t q = 0; q < k; ++q) {
    const int a = loop[q], c = loop[(q + 1) % k];
    if (facesToward(b, a, c, point, facing)) b.triangle(a, c, point);
    else b.triangle(a, point, c);
  }
}

// How far a root has bent at fraction f of its free length: distally, and
// lingually too for a lingual or palatal root.
Eigen::Vector2d rootDrift(const RootSpec& root, double freeLength, double f) {
  // The square makes a root leave the trunk straight and bend most near its tip: over a free
  // length of 10, the distal shift is 0.3 at f = 0.5 and 1.2 at f = 1.
  const double bend = freeLength * f * f;
  return {-0.12 * bend, root.blOffset < 0 ? -0.05 * bend : 0.0};
}

}  // namespace

Mesh ToothGenerator::crown(int tooth) const {
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const CrownProfile& profile = profileOf(ToothAnatomy::kind(tooth));
  const double w = dims.mesiodistal / 2, d = dims.buccolingual / 2, h = dims.crownHeight;
  const int n = segments_;
  MeshBuilder b;

  std::optional<SegmentRing> below;
  for (int i = 0; i <= rings_; ++i) {
    // The range includes both ends, so rings_ intervals need rings_ + 1 rings; rings_ must be at
    // least 1 for the division.
    const double t = double(i) / rings_;
    SegmentRing ring = makeRing(b, n, profile, std::nullopt, w * profile.widthCurve(t), d * profile.depthCurve(t),
                                t * profile.wallFraction * h);
    if (below) joinRings(b, n, *below, ring);
    below = std::move(ring);
  }

  // Half width and half depth at the top of the wall; cusp offsets are fractions of these.
  const double wt = w * profile.widthCurve(1), dt = d * profile.depthCurve(1);
  const double top = profile.wallFraction * h;
  const std::vector<Cusp> cusps = ToothAnatomy::cusps(tooth);
  // Height above the wall's top at cap fraction t, 0 at the centre and 1 at the rim. Both the dome
  // and the cusps fade to 0 at t = 1, so the rim meets the last wall ring without a step. A cusp
  // is a Gaussian bump: 0.3 away from its centre, in scaled units, it keeps exp(-0.5), about 0.61,
  // of its height before the fade.
  auto capZ = [&](double x, double y, double t) {
    double z = profile.domeHeight * (1 - t * t);
    for (const Cusp& c : cusps) {
      const double fx = x / wt - c.mdOffset, fy = y / dt - c.blOffset;
      z += c.height * std::exp(-(fx * fx + fy * fy) / 0.18) * (1 - t * t * t * t);
    }
    return z;
  };

  std::vector<int> outer;
  // Rows run from the rim inward and stop at r = 1, since row 0 would collapse to a point. The rim
  // repeats the positions of the last wall ring as separate occlusal vertices, so no triangle
  // mixes wall and cap regions.
  for (int r = capRows_; r >= 1; --r) {
    const double t = double(r) / capRows_;
    std::vector<int> row;
    row.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      const Eigen::Vector3d p = sectionPoint(profile, 2 * kPi * i / n, wt * t, dt * t);
      row.push_back(b.vertex(MeshRegion::occlusal, p.x(), p.y(), top + capZ(p.x(), p.y(), t)));
    }
    if (!outer.empty()) {
      for (int j = 0; j < n; ++j) {
        const auto u = std::size_t((j + 1) % n);
        const int a = outer[std::size_t(j)], bb = outer[u], c = row[u], dd = row[std::size_t(j)];
        if (facesToward(b, a, bb, c, Eigen::Vector3d::UnitZ())) b.quad(a, bb, c, dd);
        else b.quad(a, dd, c, bb);
      }
    }
    // After the loop this holds the innermost row, which the fan below closes onto the centre.
    outer = std::move(row);
  }
  const int centre = b.vertex(MeshRegion::occlusal, 0, 0, top + capZ(0, 0, 0));
  fanLoop(b, outer, centre, Eigen::Vector3d::UnitZ());
  return b.build();
}

Mesh ToothGenerator::roots(int tooth) const {
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const CrownProfile& profile = profileOf(ToothAnatomy::kind(tooth));
  const double w = dims.mesiodistal / 2, d = dims.buccolingual / 2;
  // The root length counts from the cervical line, so the trunk's share is taken off before the
  // separate roots are laid out.
  const double trunk = dims.roots.trunk, free = dims.rootLength - trunk;
  const int n = segments_;
  MeshBuilder b;

  if (trunk > 0) {
    // The curves at t = 0 give the section of the crown's lowest ring, so trunk and crown meet at
    // z = 0.
    const double tw = w * profile.widthCurve(0), td = d * profile.depthCurve(0);
    const SegmentRing top = makeRing(b, n, profile, MeshRegion::root, tw, td, 0);
    const SegmentRing bottom = makeRing(b, n, profile, MeshRegion::root, tw * 0.92, td * 0.92, -trunk);
    joinRings(b, n, top, bottom);
  }

  const int k = n / 2;
  for (const RootSpec& root : dims.roots.roots) {
    std::vector<int> previous;
    for (int j = 0; j <= 6; ++j) {
      const double f = j / 6.0;
      // The radius factor falls from 1 at the trunk to 0.15 at the last loop, passing about 0.65
      // halfway; the apex point closes what remains.
      const double taper = 1 - 0.85 * std::pow(f, 1.3);
      const Eigen::Vector2d drift = rootDrift(root, free, f);
      const double cx = root.mdOffset * w + drift.x(), cy = root.blOffset * d + drift.y();
      const double z = -trunk - f * free;
      std::vector<int> loop;
      loop.reserve(std::size_t(k));
      for (int q = 0; q < k; ++q) {
        const double a = 2 * kPi * q / k;
        loop.push_back(b.vertex(MeshRegion::root, cx + root.mdRadius * w * taper * std::cos(a),
                                cy + root.blRadius * d * taper * std::sin(a), z));
      }
      if (!previous.empty()) joinLoops(b, previous, loop);
      previous = std::move(loop);
    }
    // The drift at f = 1 is that of the last loop, so the apex sits straight below its centre, 0.6
    // mm beyond the root length.
    const Eigen::Vector2d drift = rootDrift(root, free, 1);
    const int apex =
        b.vertex(MeshRegion::root, root.mdOffset * w + drift.x(), root.blOffset * d + drift.y(), -trunk - free - 0.6);
    fanLoop(b, previous, apex, -Eigen::Vector3d::UnitZ());
  }
  return b.build();
}

std::vector<Polyline> ToothGenerator::canals(int tooth) const {
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const double w = dims.mesiodistal / 2, d = dims.buccolingual / 2;
  const double trunk = dims.roots.trunk, free = dims.rootLength - trunk;
  const Eigen::Vector3d pulp(0, 0, 0.18 * dims.crownHeight);
  std::vector<Polyline> lines;
  for (const RootSpec& root : dims.roots.roots) {
    Polyline line{pulp};
    for (int i = 0; i <= 8; ++i) {
      const double s = i / 8.0;
      // Drift is taken at s while the depth stops at 0.92 of the free length, so the last point
      // already has the apex's full sideways shift. With a trunk of 3 and a free length of 10 it
      // lies at z = -12.2.
      const Eigen::Vector2d drift = rootDrift(root, free, s);
      line.emplace_back(root.mdOffset * w + drift.x(), root.blOffset * d + drift.y(), -trunk - s * free * 0.92);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

Mesh ToothGenerator::implant(int tooth) const {
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const double r = 0.2 * std::min(dims.mesiodistal, dims.buccolingual);
  const double body = 0.8 * dims.rootLength;
  MeshBuilder b;
  auto loop = [&](double radius, double z) {
    std::vector<int> ids;
    for (int i = 0; i < 12; ++i) {
      const double a = 2 * kPi * i / 12;
      ids.push_back(b.vertex(MeshRegion::root, radius * std::cos(a), radius * std::sin(a), z));
    }
    return ids;
  };
  // Loops are listed from the top down, since joinLoops takes neighbours in pairs and the fans use
  // the first and last. The first three form the abutment, which widens from 0.55 r to r at z = 0.
  std::vector<std::vector<int>> loops{loop(0.55 * r, 2.0), loop(0.55 * r, 0.2), loop(r, 0)};
  // The alternating radii draw the thread, tapering to 65 %.
  for (int i = 1; i <= 12; ++i)
    loops.push_back(loop((1 - 0.35 * i / 12) * r * (i % 2 == 1 ? 1.12 : 0.94), -(i / 12.0) * body));
  for (std::size_t i = 0; i + 1 < loops.size(); ++i) joinLoops(b, loops[i], loops[i + 1]);
  fanLoop(b, loops.front(), b.vertex(MeshRegion::root, 0, 0, 2.0), Eigen::Vector3d::UnitZ());
  fanLoop(b, loops.back(), b.vertex(MeshRegion::root, 0, 0, -body - 0.4), -Eigen::Vector3d::UnitZ());
  return b.build();
}

Polyline ToothGenerator::cervicalOutline(int tooth) const {
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const CrownProfile& profile = profileOf(ToothAnatomy::kind(tooth));
  const double a = dims.mesiodistal / 2 * profile.widthCurve(0), bl = dims.buccolingual / 2 * profile.depthCurve(0);
  Polyline outline;
  outline.reserve(24);
  // The first point is not repeated at the end, so whoever draws a closed outline must join the
  // last point back to it.
  for (int i = 0; i < 24; ++i) outline.push_back(sectionPoint(profile, 2 * kPi * i / 24, a, bl));
  return outline;
}

}  // namespace qiv::dental3d
