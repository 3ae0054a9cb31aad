#pragma once

// The 3D chart drawn without a graphics pipeline: the scene, a camera and a
// style per tooth become screen-space coloured triangles (culled, lit per
// vertex and ordered far to near by mesh) and the screen positions of what the
// chart painter draws over them. A pure function of its inputs.

#include "domain/dental3d/perio_overlay.h"
#include "domain/dental3d/render/orbit_camera.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qiv::dental3d {

class DentalScene;
class Mesh;

// A colour packed as 0xAARRGGBB.
using Argb = std::uint32_t;

struct ToothStyle {
  // Indexed by MeshRegion: mesial, distal, occlusal, buccal, lingual, root, gum.
  std::array<Argb, 7> colors{};
  double opacity = 1;  // multiplies every colour's alpha
  bool visible = true;
  std::optional<Argb> outlineColor;  // a rim around the crown (selection, hover)
  bool socket = false;               // the tooth was removed: its socket outline is drawn
  std::optional<Argb> canalColor;    // x-ray look; none: the default thin line
  bool canalDashed = false;          // planned or watched treatment
  std::optional<Argb> implantColor;  // x-ray look: the implant drawn in place of the roots

  friend bool operator==(const ToothStyle&, const ToothStyle&) = default;
};

struct GumStyle {
  Argb color = 0;
};

struct SceneStyle {
  std::function<ToothStyle(int tooth)> styleOf;  // defined for every number
  GumStyle gum;
  // The periodontal overlay's data of a tooth, null for none; the function itself may be empty.
  std::function<const PerioToothData*(int tooth)> perioOf;
};

// One mesh ready for a draw of coloured triangles.
struct DrawBatch {
  std::vector<float> positions;  // x, y per vertex, screen pixels
  std::vector<Argb> colors;      // per vertex
  std::vector<std::uint16_t> indices;
};

struct ScreenAnchor {
  int tooth = 0;
  double x = 0;
  double y = 0;
  double depth = 0;  // mm from the eye
};

struct SocketOutline {
  std::vector<float> points;  // x, y pairs of a closed loop
};

struct CanalLine {
  std::vector<float> points;  // x, y pairs of a polyline
  std::optional<Argb> color;
  bool dashed = false;
};

struct MobilityBadge {
  int tooth = 0;
  double x = 0;  // the tooth's label position
  double y = 0;
  int grade = 1;
  bool upper = false;
};

struct RenderedFrame {
  std::vector<DrawBatch> batches;  // far to near
  // Every drawn or socket tooth's label position in front of the eye, hidden or not.
  std::vector<ScreenAnchor> anchors;
  std::vector<ScreenAnchor> labels;  // visible and not crowded out, far to near
  std::vector<ScreenAnchor> tips;    // crown tips of drawn teeth with a visible label, far to near
  std::vector<SocketOutline> sockets;
  std::vector<CanalLine> canals;  // x-ray look only
  std::vector<PerioSegment> perio;
  std::vector<MobilityBadge> mobility;
};

// How one mesh is coloured.
struct MeshPaint {
  std::array<Argb, 7> colors{};
  double opacity = 1;
  double specular = 0;
  bool backFaces = false;  // keep the back faces instead of the front ones
  double inflate = 0;      // mm along each vertex normal
  bool flat = false;       // no lighting

  static MeshPaint regions(const std::array<Argb, 7>& colors, double opacity, double specular);
  // Only the back faces of a slightly inflated crown, in one flat colour: the
  // crown drawn over it leaves a rim around its silhouette.
  static MeshPaint outline(Argb color, double width);

  // The colour of a vertex of that region with its eye-space normal (eye
  // looking along −z): a sky term, an ambient floor, diffuse light from the
  // upper left, a white highlight and a faint rim where seen edge-on.
  Argb shade(int region, double nx, double ny, double nz) const;
};

class SceneRenderer {
 public:
  double outlineWidth = 0.55;  // mm

  RenderedFrame render(const DentalScene& scene, const RenderSettings& settings, const SceneStyle& style) const;
  // Of anchors sorted far to near, those that no nearer kept one crowds (within
  // 28 px across and 18 px down); far to near.
  static std::vector<ScreenAnchor> uncrowd(const std::vector<ScreenAnchor>& anchors);
};

}  // namespace qiv::dental3d
