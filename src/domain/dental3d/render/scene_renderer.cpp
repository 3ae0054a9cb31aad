/*
 * Projects, lights and orders the scene's meshes on the CPU and collects the labels and line work
 * that go over them. render gathers styles and occluders for all teeth, then walks the teeth again
 * to emit labels, overlays and draw items, adds the gums, sorts the items and lets drawItem turn
 * them into batches. ArchSpace holds one arch's matrices, so upper and lower teeth share the same
 * code. Label clean-up comes last, because the mobility badges depend on which labels survive
 * uncrowd.
 */
#include "domain/dental3d/render/scene_renderer.h"

#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qiv::dental3d {
namespace {

// Given in eye space, where +z points at the viewer, so the light follows the camera rather than
// the mouth.
const Eigen::Vector3d& lightDirection() {
  static const Eigen::Vector3d light = Eigen::Vector3d(-0.4, 0.55, 0.73).normalized();
  return light;
}

const Eigen::Vector3d& halfVector() {
  static const Eigen::Vector3d half = (lightDirection() + Eigen::Vector3d::UnitZ()).normalized();
  return half;
}

// Rounded half away from zero within 0…255. std::round is a call into the
// maths library that costs as much as the rest of a vertex's lighting; once
// clamped, the whole part and its exact remainder give the same result.
int channel(double v) {
  const double c = std::clamp(v, 0.0, 255.0);
  const int whole = int(c);
  return whole + (c - whole >= 0.5);
}

Argb packArgb(int a, int r, int g, int b) { return Argb(a) << 24 | Argb(r) << 16 | Argb(g) << 8 | Argb(b); }

Eigen::Vector3d transformPoint(const Eigen::Matrix4d& m, const Eigen::Vector3d& p) {
  return (m * p.homogeneous()).head<3>();
}

// How one arch is projected: the lower one moves with the jaw.
struct ArchSpace {
  Eigen::Matrix4d clip;   // projection × view × model
  Eigen::Matrix4d model;  // identity, or the jaw's opening
  Eigen::Vector3d eye;
  Eigen::Matrix3d rotation;  // of view × model: normals into eye space

  struct Projected {
    double x, y, depth;
  };
  std::optional<Projected> project(const Eigen::Vector3d& point, const RenderSettings& settings) const {
    const Eigen::Vector4d c = clip * point.homogeneous();
    // w is the distance ahead of the eye along its viewing direction; for a negative w the
    // division would mirror a point behind the eye onto the screen.
    if (c.w() <= 1e-6) return std::nullopt;
    // Clip y points up and screen y down: at 800 × 600, (0.5, 0.5) after the division lands on
    // (600, 150). Depth is the straight distance from the eye in mm, not clip depth, so it
    // compares with the draw items' depths.
    return Projected{(c.x() / c.w() + 1) * 0.5 * settings.width, (1 - c.y() / c.w()) * 0.5 * settings.height,
                     (transformPoint(model, point) - eye).norm()};
  }
  // x, y pairs, or none when any point is at or behind the eye.
  std::optional<std::vector<float>> projectAll(const std::vector<Eigen::Vector3d>& points,
                                               const RenderSettings& settings) const {
    std::vector<float> out;
    out.reserve(2 * points.size());
    for (const Eigen::Vector3d& p : points) {
      const auto s = project(p, settings);
      if (!s) return std::nullopt;
      out.push_back(float(s->x));
      out.push_back(float(s->y));
    }
    return out;
  }
};

// Borrows its mesh from the scene and its space from locals of render, so an item must not outlive
// that call.
struct DrawItem {
  int order;
  const Mesh* mesh;
  const ArchSpace* space;
  double depth;
  MeshPaint paint;
};

struct CrownDisc {
  int index;
  double x, y, depth, radius;
};

struct CrownSphere {
  int index;
  Eigen::Vector3d center;
  double radius;
};

// A label hidden by a nearer crown's screen disc.
bool coveredByDisc(const ScreenAnchor& a, int index, const std::vector<CrownDisc>& discs) {
  for (const CrownDisc& d : discs) {
    if (d.index == index || d.depth >= a.depth) continue;
    // The disc is shrunk to 90 %, so a label just inside a crown's edge still shows: a radius of
    // 50 px hides labels less than 45 px from the centre.
    const double dx = a.x - d.x, dy = a.y - d.y, r = 0.9 * d.radius;
    if (dx * dx + dy * dy < r * r) return true;
  }
  return false;
}

// A point hidden behind a crown's sphere; the tooth itself and its
// neighbours in the scene's list never hide it.
bool behindSphere(const Eigen::Vector3d& point, const Eigen::Vector3d& eye, int index,
                  const std::vector<CrownSphere>& spheres) {
  const Eigen::Vector3d d = eye - point;
  const double length = d.norm();
  if (length == 0) return false;
  const Eigen::Vector3d u = d / length;
  for (const CrownSphere& s : spheres) {
    if (std::abs(s.index - index) <= 1) continue;
    const Eigen::Vector3d v = s.center - point;
    const double t = u.dot(v);
    // t is how far towards the eye the sphere's centre lies; centres behind the point or beyond
    // the eye hide nothing. The last term compares the centre's squared distance from the sight
    // line with the squared radius.
    if (t > 0 && t < length && v.squaredNorm() - t * t < s.radius * s.radius) return true;
  }
  return false;
}

std::array<Argb, 7> allRegions(Argb color) {
  std::array<Argb, 7> c;
  c.fill(color);
  return c;
}

// Projects and shades the vertices once, then keeps the triangles that pass the eye and facing
// tests. The vertex arrays stay full length so that the mesh's own indices remain valid; none is
// returned when no triangle is left.
std::optional<DrawBatch> drawItem(const DrawItem& item, const RenderSettings& settings) {
  const Mesh& mesh = *item.mesh;
  const int n = mesh.vertexCount();
  const auto positions = mesh.positions();
  const auto normals = mesh.normals();
  const auto regions = mesh.regions();
  const Eigen::Matrix4d& m = item.space->clip;
  const Eigen::Matrix3d& r = item.space->rotation;
  const double halfW = 0.5 * settings.width, halfH = 0.5 * settings.height;
  const double inflate = item.paint.inflate;

  DrawBatch batch;
  batch.positions.resize(std::size_t(2 * n));
  batch.colors.resize(std::size_t(n));
  std::vector<std::uint8_t> placed(static_cast<std::size_t>(n));
  for (int v = 0; v < n; ++v) {
    const auto k = std::size_t(3 * v);
    const double nx = normals[k], ny = normals[k + 1], nz = normals[k + 2];
    const double px = positions[k] + nx * inflate, py = positions[k + 1] + ny * inflate,
                 pz = positions[k + 2] + nz * inflate;
    const double w = m(3, 0) * px + m(3, 1) * py + m(3, 2) * pz + m(3, 3);
    // A vertex that fails here keeps position (0, 0) and placed at 0, so the triangle loop must
    // skip whatever uses it.
    if (w > 1e-6) {
      const double cx = m(0, 0) * px + m(0, 1) * py + m(0, 2) * pz + m(0, 3);
      const double cy = m(1, 0) * px + m(1, 1) * py + m(1, 2) * pz + m(1, 3);
      batch.positions[std::size_t(2 * v)] = float((cx / w + 1) * halfW);
      batch.positions[std::size_t(2 * v + 1)] = float((1 - cy / w) * halfH);
      placed[std::size_t(v)] = 1;
    }
    batch.colors[std::size_t(v)] =
        item.paint.shade(regions[std::size_t(v)], r(0, 0) * nx + r(0, 1) * ny + r(0, 2) * nz,
                         r(1, 0) * nx + r(1, 1) * ny + r(1, 2) * nz, r(2, 0) * nx + r(2, 1) * ny + r(2, 2) * nz);
  }
  const auto indices = mesh.indices();
  batch.indices.reserve(indices.size());
  const float* xy = batch.positions.data();
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    // Never clipped: a triangle reaching the eye is dropped.
    if (!placed[a] || !placed[b] || !placed[c]) continue;
    const double xa = xy[2 * a], ya = xy[2 * a + 1];
    // Twice the signed area on screen, where y runs down: (0, 0), (10, 0), (0, −10) gives −100 and
    // faces the eye. Zero area counts as a back face.
    const double s = (xy[2 * b] - xa) * (xy[2 * c + 1] - ya) - (xy[2 * c] - xa) * (xy[2 * b + 1] - ya);
    // Counter-clockwise as seen with y up faces the eye.
    const bool facing = s < 0;
    if (facing == item.paint.backFaces) continue;
    batch.indices.insert(batch.indices.end(), {a, b, c});
  }
  if (batch.indices.empty()) return std::nullopt;
  return batch;
}

}  // namespace

MeshPaint MeshPaint::regions(const std::array<Argb, 7>& colors, double opacity, double specular) {
  MeshPaint p;
  p.colors = colors;
  p.opacity = opacity;
  p.specular = specular;
  return p;
}

MeshPaint MeshPaint::outline(Argb color, double width) {
  MeshPaint p;
  p.colors = allRegions(color);
  p.backFaces = true;
  p.inflate = width;
  p.flat = true;
  return p;
}

Argb MeshPaint::shade(int region, double nx, double ny, double nz) const {
  // Region values outside 0…6 take the colour at the nearer end instead of reading past the array.
  const Argb c = colors[std::size_t(std::clamp(region, 0, 6))];
  const int alpha = channel(double(c >> 24) * opacity);
  const int red = int(c >> 16 & 0xff), green = int(c >> 8 & 0xff), blue = int(c & 0xff);
  if (flat) return packArgb(alpha, red, green, blue);
  const Eigen::Vector3d& l = lightDirection();
  const Eigen::Vector3d& h = halfVector();
  const double diffuse = std::max(0.0, l.x() * nx + l.y() * ny + l.z() * nz);
  // x^40 by squaring: the lighting runs per vertex, every frame.
  const double h1 = std::max(0.0, h.x() * nx + h.y() * ny + h.z() * nz);
  const double h5 = h1 * h1 * h1 * h1 * h1, h10 = h5 * h5, h20 = h10 * h10;
  const double highlight = h20 * h20;
  // nz is 1 for a surface facing the viewer and 0 at the silhouette; cubing keeps the rim to a
  // narrow band.
  const double edge = 1 - std::max(0.0, nz);
  const double rim = edge * edge * edge;
  // Scales the base colour from 0.42, for a normal straight down, to above 1 towards the light,
  // where channel clamps the result. A normal facing the eye gets 0.09 + 0.42 + 0.45, about 0.96.
  const double k = (ny * 0.5 + 0.5) * 0.18 + 0.42 + diffuse * 0.62;
  const double add = (highlight * specular + rim * 0.1) * 255;
  return packArgb(alpha, channel(red * k + add), channel(green * k + add), channel(blue * k + add));
}

// Walks from the nearest end so that the nearer of two close labels wins, then restores the order.
// With (100, 100) kept, a farther label at (120, 110) goes, while one at (120, 120) stays, since
// both limits must be met. Dropped labels crowd nobody.
std::vector<ScreenAnchor> SceneRenderer::uncrowd(const std::vector<ScreenAnchor>& anchors) {
  std::vector<ScreenAnchor> kept;
  for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
    const bool crowded = std::any_of(kept.begin(), kept.end(), [&](const ScreenAnchor& k) {
      return std::abs(k.x - it->x) < 28 && std::abs(k.y - it->y) < 18;
    });
    if (!crowded) kept.push_back(*it);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

RenderedFrame SceneRenderer::render(const DentalScene& scene, const RenderSettings& settings,
                                    const SceneStyle& style) const {
  const OrbitCamera& camera = settings.camera;
  const Eigen::Matrix4d view = camera.viewMatrix();
  const Eigen::Matrix4d clip = camera.projectionMatrix(settings.aspect()) * view;
  const Eigen::Matrix4d jaw = scene.jawTransform(settings.jawOpeningDeg);
  const Eigen::Vector3d eye = camera.position();
  const ArchSpace upper{clip, Eigen::Matrix4d::Identity(), eye, view.topLeftCorner<3, 3>()};
  const Eigen::Matrix4d viewJaw = view * jaw;
  // The jaw moves first and the camera applies afterwards, hence the jaw on the right of both
  // products.
  const ArchSpace lower{clip * jaw, jaw, eye, viewJaw.topLeftCorner<3, 3>()};
  auto spaceOf = [&](int tooth) -> const ArchSpace& { return ToothAnatomy::isUpper(tooth) ? upper : lower; };

  const auto& teeth = scene.teeth();
  std::vector<ToothStyle> styles;
  styles.reserve(teeth.size());
  for (const SceneTooth& t : teeth) styles.push_back(style.styleOf(t.tooth));

  // Occluders: each drawn crown as a world sphere and a screen disc.
  const double focal = (settings.height / 2) / std::tan(camera.fovDeg() * std::numbers::pi / 360);
  std::vector<CrownDisc> discs;
  std::vector<CrownSphere> spheres;
  // Needs a full pass of its own: a crown later in the list can hide an earlier tooth's label.
  for (int i = 0; i < int(teeth.size()); ++i) {
    const SceneTooth& t = teeth[std::size_t(i)];
    if (!archShows(settings.arches, t.tooth) || !styles[std::size_t(i)].visible) continue;
    const ArchSpace& space = spaceOf(t.tooth);
    spheres.push_back({i, transformPoint(space.model, t.crown.center()), t.crown.radius()});
    if (const auto p = space.project(t.crown.center(), settings))
      discs.push_back({i, p->x, p->y, p->depth, focal * t.crown.radius() / p->depth});
  }

  RenderedFrame frame;
  std::vector<DrawItem> items;
  auto add = [&](const Mesh& mesh, const ArchSpace& space, double depth, const MeshPaint& paint) {
    items.push_back({int(items.size()), &mesh, &space, depth, paint});
  };
  for (int i = 0; i < int(teeth.size()); ++i) {
    const SceneTooth& t = teeth[std::size_t(i)];
    if (!archShows(settings.arches, t.tooth)) continue;
    const ToothStyle& s = styles[std::size_t(i)];
    const ArchSpace& space = spaceOf(t.tooth);
    if (s.socket)
      if (auto points = space.projectAll(t.cervical, settings)) frame.sockets.push_back({std::move(*points)});
    if (!s.visible && !s.socket) continue;

    const Eigen::Vector3d crownCenter = transformPoint(space.model, t.crown.center());
    bool labelShown = false;
    std::optional<ScreenAnchor> label;
    if (const auto p = space.project(t.labelAnchor, settings)) {
      label = ScreenAnchor{t.tooth, p->x, p->y, p->depth};
      frame.anchors.push_back(*label);
      // Two tests: the label's position against the screen discs, and the crown's centre against
      // the world spheres. A hidden label also holds back the tip and the mobility badge, but its
      // anchor is already recorded.
      const bool hidden = coveredByDisc(*label, i, discs) || behindSphere(crownCenter, eye, i, spheres);
      if (!hidden) {
        frame.labels.push_back(*label);
        labelShown = true;
        if (s.visible)
          if (const auto tip = space.project(t.tip, settings))
            frame.tips.push_back({t.tooth, tip->x, tip->y, tip->depth});
      }
    }
    // A removed tooth shows only its socket and label.
    if (!s.visible) continue;

    if (style.perioOf)
      if (const PerioToothData* data = style.perioOf(t.tooth)) {
        const Eigen::Matrix3d rotation = space.model.topLeftCorner<3, 3>();
        for (const PerioSiteGeometry& site : PerioOverlayGeometry::sites(t, *data)) {
          const Eigen::Vector3d p = transformPoint(space.model, site.center);
          const Eigen::Vector3d n = rotation * site.outward;
          Eigen::Vector3d v = eye - p;
          if (v.norm() > 0) v.normalize();
          // Facing away or seen nearly edge-on, or behind another crown.
          if (n.dot(v) < 0.12 || behindSphere(p, eye, i, spheres)) continue;
          auto points = space.projectAll(site.points, settings);
          const auto centre = space.project(site.center, settings);
          if (!points || !centre) continue;
          frame.perio.push_back({std::move(*points), perioDepthBand(data->depthAt(site.site)),
                                 data->bleedingAt(site.site), data->suppurationAt(site.site), centre->x, centre->y});
        }
        // labelShown implies that label is set, which the dereferences below rely on; an absent
        // grade counts as 0.
        if (data->mobility.value_or(0) > 0 && labelShown)
          frame.mobility.push_back({t.tooth, label->x, label->y, *data->mobility, ToothAnatomy::isUpper(t.tooth)});
      }

    const double depth = (crownCenter - eye).norm();
    // Outline and crown share one depth, so the stable sort keeps this order and the crown paints
    // over the outline. Added the other way round, the outline's back faces would cover the crown.
    if (s.outlineColor) add(t.crown, space, depth, MeshPaint::outline(*s.outlineColor, outlineWidth));
    add(t.crown, space, depth, MeshPaint::regions(s.colors, settings.xray ? s.opacity * 0.42 : s.opacity, 0.22));
    // Roots, implants and canals belong to the x-ray look; the crown above is already faded to 42
    // % of its opacity so that they show through.
    if (!settings.xray) continue;
    if (s.implantColor) {
      add(t.implant, space, (transformPoint(space.model, t.implant.center()) - eye).norm(),
          MeshPaint::regions(allRegions(*s.implantColor), s.opacity, 0.6));
    } else {
      add(t.roots, space, (transformPoint(space.model, t.roots.center()) - eye).norm(),
          MeshPaint::regions(s.colors, s.opacity * 0.92, 0.1));
      for (const Polyline& canal : t.canals)
        if (auto points = space.projectAll(canal, settings))
          frame.canals.push_back({std::move(*points), s.canalColor, s.canalDashed});
    }
  }

  if (settings.showGums) {
    const MeshPaint gum = MeshPaint::regions(allRegions(style.gum.color), settings.xray ? 0.2 : 1, 0.12);
    for (const GumPiece& piece : scene.gums()) {
      if (!archShows(settings.arches, piece.tooth)) continue;
      const ArchSpace& space = spaceOf(piece.tooth);
      // Depth comes from the piece's anchor, not its mesh centre. Tooth styles are not consulted,
      // so the gum beside a removed tooth is still drawn.
      add(piece.mesh, space, (transformPoint(space.model, piece.anchor) - eye).norm(), gum);
    }
  }

  // Batches carry no depth per vertex, so overlap is settled by painting whole meshes back to
  // front; equal depths keep the order in which they were added.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
  for (const DrawItem& item : items)
    if (auto batch = drawItem(item, settings)) frame.batches.push_back(std::move(*batch));

  auto farFirst = [](const ScreenAnchor& a, const ScreenAnchor& b) { return a.depth > b.depth; };
  std::stable_sort(frame.labels.begin(), frame.labels.end(), farFirst);
  std::stable_sort(frame.tips.begin(), frame.tips.end(), farFirst);
  // uncrowd takes its input as far to near, so the sort must come first.
  frame.labels = uncrowd(frame.labels);
  // A label can be crowded out after its badge was made, so badges without a surviving label are
  // removed here.
  std::erase_if(frame.mobility, [&](const MobilityBadge& b) {
    return std::none_of(frame.labels.begin(), frame.labels.end(),
                        [&](const ScreenAnchor& l) { return l.tooth == b.tooth; });
  });
  return frame;
}

}  // namespace qiv::dental3d
