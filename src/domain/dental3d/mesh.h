#pragma once

// The indexed triangle meshes of the generated 3D dentition: packed float
// positions and normals, 16-bit indices and one region byte per vertex, as
// the renderer and the picker read them every frame.

#include <Eigen/Geometry>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qiv::dental3d {

// Where on a tooth a vertex lies; the five crown regions carry the chart's
// surface codes and come in the chart's order.
enum class MeshRegion : std::uint8_t { mesial, distal, occlusal, buccal, lingual, root, gum };

// "M", "D", "O", "B", "L"; none for the root and the gum.
std::optional<QString> surfaceIdOf(MeshRegion region);
// The crown region of a chart surface code, compared exactly ("m" and "WHOLE" are none).
std::optional<MeshRegion> meshRegionFromSurfaceId(QStringView id);

class Mesh {
 public:
  Mesh();

  int vertexCount() const { return int(regions_.size()); }
  int triangleCount() const { return int(indices_.size() / 3); }
  std::span<const float> positions() const { return positions_; }
  std::span<const float> normals() const { return normals_; }
  std::span<const std::uint16_t> indices() const { return indices_; }
  std::span<const std::uint8_t> regions() const { return regions_; }

  Eigen::Vector3d position(int i) const;
  Eigen::Vector3d normal(int i) const;
  // Computed once, on first use; a mesh without vertices has a zero box and radius.
  const Eigen::AlignedBox3d& bounds() const;
  Eigen::Vector3d center() const;
  double radius() const;

  // The vertices [from, to) sharing this mesh's storage, with the triangles
  // that lie wholly inside; the storage lives as long as any sub-mesh.
  Mesh subset(int from, int to) const;
  // New arrays under the transform; a mirroring one (negative determinant)
  // swaps each triangle's winding so faces stay front-facing.
  Mesh transformed(const Eigen::Matrix4d& matrix) const;
  MeshRegion regionOfTriangle(int t) const;

 private:
  friend class MeshBuilder;
  struct Storage {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> regions;
  };
  struct Extent {
    Eigen::AlignedBox3d bounds;
    double radius = 0;
  };
  Mesh(std::shared_ptr<const Storage> vertices, std::size_t from, std::size_t to,
       std::shared_ptr<const std::vector<std::uint16_t>> indices);
  const Extent& extent() const;

  std::shared_ptr<const Storage> vertices_;
  std::shared_ptr<const std::vector<std::uint16_t>> triangles_;
  std::span<const float> positions_;
  std::span<const float> normals_;
  std::span<const std::uint8_t> regions_;
  std::span<const std::uint16_t> indices_;
  struct LazyExtent;
  std::shared_ptr<LazyExtent> extent_;
};

// Collects vertices and triangles for one mesh; used once and dropped.
class MeshBuilder {
 public:
  static constexpr int kMaxVertices = 65536;

  int vertex(MeshRegion region, double x, double y, double z);
  int vertex(MeshRegion region, const Eigen::Vector3d& p) { return vertex(region, p.x(), p.y(), p.z()); }
  void triangle(int a, int b, int c);
  // The triangles (a, b, c) and (a, c, d).
  void quad(int a, int b, int c, int d);
  int vertexCount() const { return int(regions_.size()); }
  Eigen::Vector3d at(int i) const;
  // (pb − pa) × (pc − pa), not normalised: the side a triangle faces.
  Eigen::Vector3d faceNormal(int a, int b, int c) const;

  // The mesh, with smooth normals over vertices that share a position to
  // 0.0001 mm (weighted by face area). More than kMaxVertices vertices throw
  // std::length_error: 16-bit indices would wrap.
  Mesh build() const;

 private:
  std::vector<double> positions_;
  std::vector<std::uint8_t> regions_;
  std::vector<int> indices_;
};

}  // namespace qiv::dental3d
