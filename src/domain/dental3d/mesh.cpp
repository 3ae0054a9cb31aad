/*
 * Builds, cuts and moves indexed triangle meshes whose vertex arrays are shared and stay unchanged
 * once built. MeshBuilder gathers points in double precision; build() checks the indices, welds
 * the normals and packs everything into a Storage. A Mesh is a window onto such a Storage with a
 * triangle list numbered from the window's start. subset() narrows the window without copying
 * vertices, while transformed() writes new arrays.
 */
#include "domain/dental3d/mesh.h"

#include <Eigen/LU>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace qiv::dental3d {
namespace {

// A position in whole steps of 0.0001 mm, so that equality is exact: 1.23456 mm becomes 12346.
struct WeldKey {
  long long x, y, z;
  bool operator==(const WeldKey&) const = default;
};

struct WeldKeyHash {
  std::size_t operator()(const WeldKey& k) const noexcept {
    std::size_t h = std::hash<long long>()(k.x);
    h = h * 1000003u ^ std::hash<long long>()(k.y);
    return h * 1000003u ^ std::hash<long long>()(k.z);
  }
};

// A coordinate to 0.0001 mm, halves away from zero.
long long weldUnits(double coordinate) { return std::llround(coordinate * 1e4); }

// Indexed by the value of MeshRegion, so the order must follow its first five enumerators; root
// (5) and gum (6) fall past the end.
constexpr const char* kSurfaceIds[] = {"M", "D", "O", "B", "L"};

}  // namespace

std::optional<QString> surfaceIdOf(MeshRegion region) {
  const auto i = std::size_t(region);
  if (i < std::size(kSurfaceIds)) return QString::fromLatin1(kSurfaceIds[i]);
  return std::nullopt;
}

std::optional<MeshRegion> meshRegionFromSurfaceId(QStringView id) {
  for (std::size_t i = 0; i < std::size(kSurfaceIds); ++i)
    if (id == QLatin1String(kSurfaceIds[i])) return MeshRegion(i);
  return std::nullopt;
}

// A once_flag can be neither copied nor moved, so it sits behind a shared pointer; copies of a
// mesh then share one result.
struct Mesh::LazyExtent {
  std::once_flag once;
  Extent value;
};

Mesh::Mesh() : Mesh(std::make_shared<const Storage>(), 0, 0, std::make_shared<const std::vector<std::uint16_t>>()) {}

// The spans are cut from vertices_ and triangles_, so the class must declare those two first. They
// point into heap arrays that the shared pointers keep alive, which is why a copied Mesh stays
// valid.
Mesh::Mesh(std::shared_ptr<const Storage> vertices, std::size_t from, std::size_t to,
           std::shared_ptr<const std::vector<std::uint16_t>> indices)
    : vertices_(std::move(vertices)),
      triangles_(std::move(indices)),
      positions_(std::span<const float>(vertices_->positions).subspan(3 * from, 3 * (to - from))),
      normals_(std::span<const float>(vertices_->normals).subspan(3 * from, 3 * (to - from))),
      regions_(std::span<const std::uint8_t>(vertices_->regions).subspan(from, to - from)),
      indices_(*triangles_),
      extent_(std::make_shared<LazyExtent>()) {}

Eigen::Vector3d Mesh::position(int i) const {
  const auto at = std::size_t(3 * i);
  return {positions_[at], positions_[at + 1], positions_[at + 2]};
}

Eigen::Vector3d Mesh::normal(int i) const {
  const auto at = std::size_t(3 * i);
  return {normals_[at], normals_[at + 1], normals_[at + 2]};
}

const Mesh::Extent& Mesh::extent() const {
  // Several threads may ask a const mesh at once: one computes, the others wait for it.
  std::call_once(extent_->once, [this] {
    Extent& e = extent_->value;
    // An empty box has inverted corners and no meaningful center, so a mesh without vertices gets
    // a point at the origin.
    if (vertexCount() == 0) {
      e.bounds = Eigen::AlignedBox3d(Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero());
      e.radius = 0;
      return;
    }
    e.bounds.setEmpty();
    for (int i = 0; i < vertexCount(); ++i) e.bounds.extend(position(i));
    const Eigen::Vector3d c = e.bounds.center();
    double farthest = 0;
    for (int i = 0; i < vertexCount(); ++i) farthest = std::max(farthest, (position(i) - c).squaredNorm());
    e.radius = std::sqrt(farthest);
  });
  return extent_->value;
}

const Eigen::AlignedBox3d& Mesh::bounds() const { return extent().bounds; }
Eigen::Vector3d Mesh::center() const { return extent().bounds.center(); }
double Mesh::radius() const { return extent().radius; }

// Both bounds count from this mesh's first vertex and are clamped, so a reversed range gives an
// empty mesh. Normals stay those of the whole mesh, which keeps the shading continuous across the
// cut.
Mesh Mesh::subset(int from, int to) const {
  from = std::clamp(from, 0, vertexCount());
  to = std::clamp(to, from, vertexCount());
  auto kept = std::make_shared<std::vector<std::uint16_t>>();
  for (std::size_t t = 0; t + 2 < indices_.size(); t += 3) {
    const int a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
    if (a < from || a >= to || b < from || b >= to || c < from || c >= to) continue;
    // Renumbered from the new start: with from = 147, vertex 150 becomes 3.
    kept->insert(kept->end(), {std::uint16_t(a - from), std::uint16_t(b - from), std::uint16_t(c - from)});
  }
  // The offset of this mesh's own vertices within the shared storage.
  const std::size_t base = std::size_t(regions_.data() - vertices_->regions.data());
  // Offsets add up when cuts are nested: subset(49, 98).subset(7, 14) starts at vertex 56 of the
  // storage.
  return Mesh(vertices_, base + std::size_t(from), base + std::size_t(to), std::move(kept));
}

Mesh Mesh::transformed(const Eigen::Matrix4d& matrix) const {
  auto out = std::make_shared<Storage>();
  const int n = vertexCount();
  out->positions.resize(std::size_t(3 * n));
  out->normals.resize(std::size_t(3 * n));
  const Eigen::Matrix3d linear = matrix.topLeftCorner<3, 3>();
  // The inverse transpose keeps normals perpendicular to their faces under uneven scaling; the
  // linear part must be invertible.
  const Eigen::Matrix3d normalMatrix = linear.inverse().transpose();
  for (int i = 0; i < n; ++i) {
    // The fourth component is dropped without a division, so the matrix must be affine.
    const Eigen::Vector4d p = matrix * position(i).homogeneous();
    Eigen::Vector3d nrm = normalMatrix * normal(i);
    const double length = nrm.norm();
    if (length > 0) nrm /= length;
    for (int k = 0; k < 3; ++k) {
      out->positions[std::size_t(3 * i + k)] = float(p[k]);
      out->normals[std::size_t(3 * i + k)] = float(nrm[k]);
    }
  }
  out->regions.assign(regions_.begin(), regions_.end());
  auto indices = std::make_shared<std::vector<std::uint16_t>>(indices_.begin(), indices_.end());
  // The first corner stays in place, so regionOfTriangle(), which reads that corner, answers the
  // same after mirroring.
  if (linear.determinant() < 0)
    for (std::size_t t = 0; t + 2 < indices->size(); t += 3) std::swap((*indices)[t + 1], (*indices)[t + 2]);
  const std::size_t count = out->regions.size();
  return Mesh(std::move(out), 0, count, std::move(indices));
}

MeshRegion Mesh::regionOfTriangle(int t) const { return MeshRegion(regions_[indices_[std::size_t(3 * t)]]); }

int MeshBuilder::vertex(MeshRegion region, double x, double y, double z) {
  positions_.insert(positions_.end(), {x, y, z});
  regions_.push_back(std::uint8_t(region));
  return int(regions_.size()) - 1;
}

void MeshBuilder::triangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }

void MeshBuilder::quad(int a, int b, int c, int d) {
  triangle(a, b, c);
  triangle(a, c, d);
}

Eigen::Vector3d MeshBuilder::at(int i) const {
  const auto k = std::size_t(3 * i);
  return {positions_[k], positions_[k + 1], positions_[k + 2]};
}

// The length is twice the triangle's area, which is what weights the sums in build().
Eigen::Vector3d MeshBuilder::faceNormal(int a, int b, int c) const {
  const Eigen::Vector3d pa = at(a);
  return (at(b) - pa).cross(at(c) - pa);
}

Mesh MeshBuilder::build() const {
  const int n = vertexCount();
  if (n > kMaxVertices) throw std::length_error("a mesh holds at most 65,536 vertices");
  auto storage = std::make_shared<Mesh::Storage>();
  storage->positions.assign(positions_.begin(), positions_.end());
  storage->regions = regions_;
  auto indices = std::make_shared<std::vector<std::uint16_t>>();
  indices->reserve(indices_.size());
  for (int i : indices_) {
    // Checked before narrowing, since a negative or too large int would wrap to some other vertex.
    if (i < 0 || i >= n) throw std::out_of_range("a triangle names a vertex the mesh does not have");
    indices->push_back(std::uint16_t(i));
  }
  // Vertices at one position (to 0.0001 mm) share one normal, so shading runs
  // smooth across the seams where regions meet.
  std::unordered_map<WeldKey, int, WeldKeyHash> groups;
  std::vector<int> groupOf(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d p = at(i);
    const WeldKey key{weldUnits(p.x()), weldUnits(p.y()), weldUnits(p.z())};
    groupOf[std::size_t(i)] = groups.try_emplace(key, int(groups.size())).first->second;
  }
  std::vector<Eigen::Vector3d> sums(groups.size(), Eigen::Vector3d::Zero());
  for (std::size_t t = 0; t + 2 < indices_.size(); t += 3) {
    const int a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
    const Eigen::Vector3d face = faceNormal(a, b, c);
    for (int v : {a, b, c}) sums[std::size_t(groupOf[std::size_t(v)])] += face;
  }
  storage->normals.resize(std::size_t(3 * n));
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d& sum = sums[std::size_t(groupOf[std::size_t(i)])];
    const double length = sum.norm();
    // A vertex in no triangle, or one whose faces cancel out, has no direction to normalise and
    // gets +z.
    const Eigen::Vector3d unit = length < 1e-12 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(sum / length);
    for (int k = 0; k < 3; ++k) storage->normals[std::size_t(3 * i + k)] = float(unit[k]);
  }
  // Read before the call, because the move may empty storage before another argument is evaluated.
  const std::size_t count = storage->regions.size();
  return Mesh(std::move(storage), 0, count, std::move(indices));
}

}  // namespace qiv::dental3d
