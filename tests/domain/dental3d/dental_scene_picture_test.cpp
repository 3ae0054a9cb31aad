// Plain pictures of both dentitions for a person to look at (under the build
// folder's shots/dental3d): each arch seen onto its biting surfaces, and both
// from the front, every triangle flat in its region's colour, far to near.
// The test checks what the pictures show: two horseshoes open at the back,
// the central incisors apart across the midline, the upper arch forward and
// above, and each chart surface where the chart names it.

#include "domain/dental3d/dental_scene.h"

#include "domain/charting/dental_constants.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <functional>

namespace qiv::dental3d {
namespace {

constexpr double kPxPerMm = 10;
constexpr QRgb kBackground = 0xffffffff;

QRgb regionColour(MeshRegion r) {
  switch (r) {
    case MeshRegion::mesial: return 0xffd32f2f;
    case MeshRegion::distal: return 0xff1976d2;
    case MeshRegion::occlusal: return 0xfffbc02d;
    case MeshRegion::buccal: return 0xff388e3c;
    case MeshRegion::lingual: return 0xff8e24aa;
    case MeshRegion::root: return 0xff9e9e9e;
    case MeshRegion::gum: return 0xfff48fb1;
  }
  return kBackground;
}

bool isToothColour(QRgb c) {
  for (const MeshRegion r :
       {MeshRegion::mesial, MeshRegion::distal, MeshRegion::occlusal, MeshRegion::buccal, MeshRegion::lingual})
    if (c == regionColour(r)) return true;
  return false;
}

// A view: world point to picture point, and the depth to sort by (larger is drawn first).
struct PlainView {
  std::function<QPointF(const Eigen::Vector3d&)> toPicture;
  std::function<double(const Eigen::Vector3d&)> farness;
};

// The patient's right on the viewer's left; front at the top.
PlainView fromBiting(bool upper, double left) {
  return {[=](const Eigen::Vector3d& p) { return QPointF(left + (35 - p.x()) * kPxPerMm, (12 - p.y()) * kPxPerMm); },
          // Seen from below for the upper arch, from above for the lower.
          [=](const Eigen::Vector3d& p) { return upper ? p.z() : -p.z(); }};
}

PlainView fromFront(double left) {
  return {[=](const Eigen::Vector3d& p) { return QPointF(left + (35 - p.x()) * kPxPerMm, (20 - p.z()) * kPxPerMm); },
          [](const Eigen::Vector3d& p) { return -p.y(); }};
}

// From the patient's right, the front on the right.
PlainView fromRight(double left) {
  return {[=](const Eigen::Vector3d& p) { return QPointF(left + (60 + p.y()) * kPxPerMm, (20 - p.z()) * kPxPerMm); },
          [](const Eigen::Vector3d& p) { return -p.x(); }};
}

void splat(QPainter& painter, const std::vector<const Mesh*>& meshes, const PlainView& view) {
  struct Face {
    double farness;
    QPolygonF polygon;
    QRgb colour;
  };
  std::vector<Face> faces;
  for (const Mesh* m : meshes) {
    const auto idx = m->indices();
    for (int t = 0; t < m->triangleCount(); ++t) {
      QPolygonF polygon;
      Eigen::Vector3d centre = Eigen::Vector3d::Zero();
      for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d p = m->position(idx[std::size_t(3 * t + k)]);
        polygon << view.toPicture(p);
        centre += p / 3;
      }
      faces.push_back({view.farness(centre), polygon, regionColour(m->regionOfTriangle(t))});
    }
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.farness > b.farness; });
  painter.setPen(Qt::NoPen);
  for (const Face& f : faces) {
    painter.setBrush(QColor::fromRgba(f.colour));
    painter.drawPolygon(f.polygon);
  }
}

std::vector<const Mesh*> meshesOf(const DentalScene& scene, bool upper) {
  std::vector<const Mesh*> meshes;
  for (const SceneTooth& t : scene.teeth())
    if (ToothAnatomy::isUpper(t.tooth) == upper) meshes.push_back(&t.crown);
  for (const GumPiece& g : scene.gums())
    if (ToothAnatomy::isUpper(g.tooth) == upper) meshes.push_back(&g.mesh);
  return meshes;
}

QImage picture(int width, int height, const std::function<void(QPainter&)>& draw) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(kBackground);
  QPainter painter(&image);
  draw(painter);
  return image;
}

void save(const QImage& image, const QString& name) {
  const QString dir = test::testBuildDir() + QStringLiteral("/../shots/dental3d");
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + name);
}

QRgb at(const QImage& image, QPointF p) { return image.pixel(p.toPoint()); }

class DentalScenePictureTest : public ::testing::TestWithParam<bool> {};

TEST_P(DentalScenePictureTest, BitingViewsShowTwoHorseshoesWithTheSurfacesWhereTheChartNamesThem) {
  const bool primary = GetParam();
  const auto scene = DentalScene::of(primary);
  const double panel = 70 * kPxPerMm;
  const QImage image = picture(int(2 * panel), int(panel), [&](QPainter& p) {
    splat(p, meshesOf(*scene, true), fromBiting(true, 0));
    splat(p, meshesOf(*scene, false), fromBiting(false, panel));
  });
  save(image, primary ? QStringLiteral("primary_biting.png") : QStringLiteral("permanent_biting.png"));

  const int central = primary ? 51 : 11, otherCentral = primary ? 61 : 21;
  for (const bool upper : {true, false}) {
    const PlainView view = fromBiting(upper, upper ? 0 : panel);
    const ArchForm form = ArchForm::of(primary, upper);
    // A horseshoe: the inside of the arch and the open back are empty.
    EXPECT_EQ(at(image, view.toPicture({0, -form.depth / 2, 0})), kBackground) << upper;
    EXPECT_EQ(at(image, view.toPicture({0, -form.depth - 4, 0})), kBackground) << upper;
    for (const SceneTooth& t : scene->teeth()) {
      if (ToothAnatomy::isUpper(t.tooth) != upper) continue;
      // Each back tooth shows its biting surface at its crown's centre, and
      // walking out from there the last of the crown is its cheek side toward
      // the cheek, its tongue side toward the tongue, mesial toward the
      // midline and distal away from it.
      if (t.tooth % 10 <= 2) {
        // Incisors, tilted toward the lips, show their tongue side from the upper arch's biting view.
        if (upper)
          EXPECT_EQ(at(image, view.toPicture(t.crown.bounds().center())), regionColour(MeshRegion::lingual)) << t.tooth;
        continue;
      }
      const Eigen::Vector3d centre = t.crown.bounds().center();
      if (t.tooth % 10 > 3) EXPECT_EQ(at(image, view.toPicture(centre)), regionColour(MeshRegion::occlusal)) << t.tooth;
      const struct {
        Eigen::Vector3d direction;
        MeshRegion region;
      } walks[] = {{t.placement.buccal, MeshRegion::buccal},
                   {-t.placement.buccal, MeshRegion::lingual},
                   {t.placement.mesial, MeshRegion::mesial},
                   {-t.placement.mesial, MeshRegion::distal}};
      for (const auto& walk : walks) {
        Eigen::Vector3d flat = walk.direction;
        flat.z() = 0;
        QRgb last = at(image, view.toPicture(centre));
        for (double s = 0; s < 8; s += 0.05) {
          const QRgb c = at(image, view.toPicture(centre + flat.normalized() * s));
          if (!isToothColour(c)) break;
          last = c;
        }
        EXPECT_EQ(last, regionColour(walk.region)) << t.tooth << " toward " << surfaceIdOf(walk.region)->toStdString();
      }
    }
    // The central incisors stand apart: across the midline, the narrowest
    // space between their crowns in the picture is the space between the
    // crowns (their mesial contacts 0.3 mm apart along the arch, the crowns'
    // tilt and the arch's curve widening it at the biting ends).
    const int right = upper ? central : central + 30, left = upper ? otherCentral : otherCentral + 10;
    const Mesh& rightCrown = scene->tooth(right)->crown;
    double nearest = 1e9;
    for (int i = 0; i < rightCrown.vertexCount(); ++i) nearest = std::min(nearest, rightCrown.position(i).x());
    const Eigen::AlignedBox3d crowns = rightCrown.bounds().merged(scene->tooth(left)->crown.bounds());
    const QPoint from = view.toPicture({0, crowns.max().y(), 0}).toPoint();
    const QPoint to = view.toPicture({0, crowns.min().y(), 0}).toPoint();
    int narrowest = 1000;
    for (int y = from.y(); y <= to.y(); ++y) {
      int l = from.x(), r = from.x();
      while (r < from.x() + 30 && !isToothColour(image.pixel(r, y))) ++r;
      while (l > from.x() - 30 && !isToothColour(image.pixel(l, y))) --l;
      if (r < from.x() + 30 && l > from.x() - 30) narrowest = std::min(narrowest, r - l - 1);
    }
    EXPECT_GT(nearest, 0.15) << upper;
    EXPECT_NEAR(narrowest, 2 * nearest * kPxPerMm, 2) << upper;
  }
}

TEST_P(DentalScenePictureTest, FrontAndSideViewsShowTheUpperArchAboveAndForwardOfTheLower) {
  const bool primary = GetParam();
  const auto scene = DentalScene::of(primary);
  std::vector<const Mesh*> all = meshesOf(*scene, true);
  const std::vector<const Mesh*> lower = meshesOf(*scene, false);
  all.insert(all.end(), lower.begin(), lower.end());
  const double panel = 70 * kPxPerMm;
  const PlainView front = fromFront(0), side = fromRight(panel);
  const QImage image = picture(int(2 * panel), int(40 * kPxPerMm), [&](QPainter& p) {
    splat(p, all, front);
    splat(p, all, side);
  });
  save(image, primary ? QStringLiteral("primary_front.png") : QStringLiteral("permanent_front.png"));

  const SceneTooth& upperCentral = *scene->tooth(primary ? 51 : 11);
  const SceneTooth& lowerCentral = *scene->tooth(primary ? 81 : 41);
  // From the front: upper crowns above the occlusal plane, lower ones below, gums beyond each.
  const double upperMid = (upperCentral.placement.position.z() + upperCentral.tip.z()) / 2;
  const double lowerMid = (lowerCentral.placement.position.z() + lowerCentral.tip.z()) / 2;
  EXPECT_GT(upperMid, 0);
  EXPECT_LT(lowerMid, 0);
  EXPECT_EQ(at(image, front.toPicture({upperCentral.tip.x(), 0, upperMid})), regionColour(MeshRegion::buccal));
  EXPECT_EQ(at(image, front.toPicture({lowerCentral.tip.x(), 0, lowerMid})), regionColour(MeshRegion::buccal));
  EXPECT_EQ(at(image, front.toPicture({upperCentral.tip.x(), 0, upperCentral.placement.position.z() + 3})),
            regionColour(MeshRegion::gum));
  EXPECT_EQ(at(image, front.toPicture({lowerCentral.tip.x(), 0, lowerCentral.placement.position.z() - 3})),
            regionColour(MeshRegion::gum));
  EXPECT_EQ(at(image, front.toPicture({0, 0, 19})), kBackground);

  // From the side: the foremost tooth above the occlusal plane stands at least
  // 1.5 mm ahead of the foremost one below it.
  auto foremost = [&](double z) {
    const int y = side.toPicture({0, 0, z}).toPoint().y();
    int column = int(2 * panel) - 1;
    while (column > int(panel) && !isToothColour(image.pixel(column, y))) --column;
    return column;
  };
  EXPECT_GE(foremost(upperMid) - foremost(lowerMid), int(1.5 * kPxPerMm));
}

INSTANTIATE_TEST_SUITE_P(Dentitions, DentalScenePictureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "primary" : "permanent"; });

}  // namespace
}  // namespace qiv::dental3d
