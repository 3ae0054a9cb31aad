// The 3D chart painter by pixel probes: markers in a row over the crown tip,
// labels and mobility badges, canals in the x-ray look, dashes, the
// accessibility nodes and when a repaint is due; whole frames of both looks
// against committed images.

#include "presentation/features/chart/three_d/chart_3d_painter.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace qiv {
namespace {

// Each test adjusts `in` and `styleInputs`, has setStyle turn the latter into a style, then probes
// the pixels of paint() at positions taken from frame(). The two agree because frame() renders the
// same scene with the same settings and style, so its anchors are pixel coordinates in the painted
// image. setStyle has to run before either of them, since frame() dereferences in.style, and again
// after styleInputs changes. The parameterised test at the end reuses the fixture for whole
// frames, once per look.
struct PainterFixture : ::testing::Test {
  Chart3DPainterInputs in;
  Chart3DTextCache cache;
  Chart3DStyleInputs styleInputs;

  PainterFixture() {
    in.scene = dental3d::DentalScene::of(false);
    in.settings.width = 640;
    in.settings.height = 400;
    // The aspect 1.6 is 640 / 400; a change of the image size must change it too, or the preset
    // frames the teeth for another shape.
    const auto view = dental3d::ChartViews(*in.scene).preset(dental3d::ChartViewPreset::facial, 1.6);
    in.settings.camera = view.camera;
    in.settings.jawOpeningDeg = 8;
    in.labelFont.setPixelSize(11);
    // Text and pill share one magenta, so a probe inside the pill reads the same value whether it
    // lands on a digit or beside it.
    in.labelColor = QColor(0xFF00FF);
    in.labelBackground = QColor(0xFF00FF);
    in.socketColor = QColor(0x6B7280);
    in.haloColor = QColor(0xF6F3EE);
    in.textCache = &cache;
    auto labels = std::make_shared<std::map<int, QString>>();
    for (const auto& t : in.scene->teeth()) (*labels)[t.tooth] = QString::number(t.tooth);
    // Drawn labels and spoken labels start as one shared map. A test that wants them to differ
    // replaces one pointer instead of editing the map.
    in.labels = labels;
    in.semanticLabels = labels;
  }
  void setStyle(const std::map<int, std::vector<ChartMarker>>& markers = {}) {
    auto style = std::make_shared<Chart3DStyle>(chart3DStyle(Chart3DPalette::light(), styleInputs));
    // Assigned after the style is derived, so the argument, empty by default, takes the place of
    // whatever markers chart3DStyle set.
    style->markers = markers;
    in.style = style;
  }
  QImage paint() const {
    QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled before the painter draws on it.
    image.fill(QColor(0xF6F3EE));
    Chart3DPainter(in).paintInto(image);
    return image;
  }
  dental3d::RenderedFrame frame() const {
    return dental3d::SceneRenderer().render(*in.scene, in.settings, in.style->sceneStyle);
  }
  // Finds a tooth's entry in one of the frame's lists, or null if the tooth has none there. The
  // pointer goes into the list passed in, so tests keep the frame in a local for as long as they
  // use the result.
  template <typename T>
  static const T* of(const std::vector<T>& list, int tooth) {
    for (const T& a : list)
      if (a.tooth == tooth) return &a;
    return nullptr;
  }
};

TEST_F(PainterFixture, MarkersStandInARowThirteenPixelsApartOverTheCrownTip) {
  const ChartMarker red{QColor(0xFF0000)}, green{QColor(0x00FF00)}, blue{QColor(0x0000FF)};
  // Three markers stand centred on the tip, at -13, 0 and +13 pixels, while a single one stands on
  // the tip itself. That is why green is expected at offset 0 on both teeth.
  setStyle({{11, {red, green, blue}}, {21, {green}}});
  // Without labels no pill can cover a probed marker.
  in.showLabels = false;
  const QImage image = paint();
  const dental3d::RenderedFrame f = frame();
  const dental3d::ScreenAnchor* tip11 = of(f.tips, 11);
  const dental3d::ScreenAnchor* tip21 = of(f.tips, 21);
  ASSERT_TRUE(tip11 && tip21);
  EXPECT_EQ(image.pixel(int(tip11->x - 13), int(tip11->y)), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(int(tip11->x), int(tip11->y)), 0xFF00FF00u);
  EXPECT_EQ(image.pixel(int(tip11->x + 13), int(tip11->y)), 0xFF0000FFu);
  EXPECT_EQ(image.pixel(int(tip21->x), int(tip21->y)), 0xFF00FF00u);
}

TEST_F(PainterFixture, LabelsArePillsAndMobilityBadgesShowWithoutThem) {
  dental3d::PerioToothData mobile;
  mobile.depths = {2};
  mobile.mobility = 2;
  // The exam goes in before setStyle, as the style is computed from it there and not while
  // painting.
  styleInputs.perio = PerioByTooth{{11, mobile}};
  setStyle();
  const auto f = frame();
  const dental3d::ScreenAnchor* label = of(f.labels, 11);
  ASSERT_TRUE(label);
  ASSERT_TRUE(of(f.mobility, 11));
  const QImage labelled = paint();
  EXPECT_EQ(labelled.pixel(int(label->x) - 3, int(label->y)), 0xFFFF00FFu);
  EXPECT_EQ(labelled.pixel(int(label->x) - 3, int(label->y) + 19), 0xFF37474Fu);  // below an upper tooth's label
  // Only the painter's input changes and the style stays, so the second picture shows that the
  // badge does not depend on the labels.
  in.showLabels = false;
  const QImage bare = paint();
  EXPECT_NE(bare.pixel(int(label->x) - 3, int(label->y)), 0xFFFF00FFu);
  EXPECT_EQ(bare.pixel(int(label->x) - 3, int(label->y) + 19), 0xFF37474Fu);
  // One laid-out text per distinct text, reused.
  EXPECT_TRUE(cache.contains(QStringLiteral("M2")));
  // The second paint drew no labels, yet the entry from the first one is still there: the cache
  // outlives a single paint. Its keys are the texts as drawn, "M2" for mobility 2.
  EXPECT_TRUE(cache.contains(QStringLiteral("11")));
}

TEST_F(PainterFixture, CanalsShowInTheXrayLookInTheirColour) {
  styleInputs.records = {};
  setStyle();
  // The style is copied before it is changed, and the wrapper below holds the earlier function by
  // value, so the lookup goes on working after in.style is replaced.
  auto style = std::make_shared<Chart3DStyle>(*in.style);
  const auto base = style->sceneStyle.styleOf;
  style->sceneStyle.styleOf = [base](int tooth) {
    dental3d::ToothStyle s = base(tooth);
    if (tooth == 11) s.canalColor = 0xFF00C000;
    return s;
  };
  in.style = style;
  in.settings.xray = true;
  in.showLabels = false;
  const auto f = frame();
  ASSERT_FALSE(f.canals.empty());
  const dental3d::CanalLine* canal = nullptr;
  // Tooth 11 is given a canal colour explicitly; the loop keeps the last coloured line it meets,
  // and the pointer stays valid as long as f does.
  for (const auto& c : f.canals)
    if (c.color) canal = &c;
  ASSERT_TRUE(canal);
  const QImage image = paint();
  // The points are a flat list x, y, x, y, so the index must be even to land on an x. Division
  // binds tighter than &: with 10 values, 10 / 2 = 5 and clearing the lowest bit gives 4, the
  // third point's x, with its y at 5.
  const std::size_t mid = canal->points.size() / 2 & ~std::size_t(1);
  // The line is anti-aliased: its middle pixel is mostly its green.
  const QRgb p = image.pixel(int(canal->points[mid]), int(canal->points[mid + 1]));
  // The full colour has green 0xC0 = 192, so 150 leaves room for blending at the edge.
  EXPECT_GT(qGreen(p), 150);
  EXPECT_LT(qRed(p), 100);
  EXPECT_LT(qBlue(p), 100);
}

TEST_F(PainterFixture, DashesAreFiveOnFiveOffAlongEachContour) {
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(12, 0);
  // Over a length of 12 the pen is down from 0 to 5, up from 5 to 10 and down again from 10, where
  // the line ends after 2 more. The last dash is cut short, not dropped.
  const auto pieces = Chart3DPainter::dashed(line).toSubpathPolygons();
  ASSERT_EQ(pieces.size(), 2);
  EXPECT_EQ(pieces[0].first(), QPointF(0, 0));
  EXPECT_EQ(pieces[0].last(), QPointF(5, 0));
  EXPECT_EQ(pieces[1].first(), QPointF(10, 0));
  EXPECT_EQ(pieces[1].last(), QPointF(12, 0));
  // Around a corner the walk goes on: 3 + 4 then a piece across the bend.
  QPainterPath bent;
  bent.moveTo(0, 0);
  bent.lineTo(3, 0);
  bent.lineTo(3, 15);
  // The path is 3 + 15 = 18 long. The first dash uses 3 up to the corner and 2 below it, the gap
  // runs from y = 2 to y = 7, and the second dash ends at y = 12; the last 3 fall in the next gap.
  const auto bentPieces = Chart3DPainter::dashed(bent).toSubpathPolygons();
  ASSERT_EQ(bentPieces.size(), 2);
  EXPECT_EQ(bentPieces[0].size(), 3);  // through the corner
  EXPECT_EQ(bentPieces[0].last(), QPointF(3, 2));
  EXPECT_EQ(bentPieces[1].first(), QPointF(3, 7));
  EXPECT_EQ(bentPieces[1].last(), QPointF(3, 12));
}

TEST_F(PainterFixture, EveryProjectedLabelPositionGetsAnAccessibilityNode) {
  setStyle();
  const auto f = frame();
  const auto nodes = Chart3DPainter(in).accessNodes();
  EXPECT_EQ(nodes.size(), f.anchors.size());
  EXPECT_GT(nodes.size(), f.labels.size());  // hidden and crowded labels included
  // Nodes are looked up by tooth, so the test does not depend on their order.
  const auto it = std::find_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.tooth == 17; });
  ASSERT_NE(it, nodes.end());
  EXPECT_EQ(it->label, "17");
  EXPECT_EQ(it->rect.size(), QSizeF(40, 40));
}

TEST_F(PainterFixture, ARepaintIsDueOnlyWhenWhatIsDrawnChanges) {
  setStyle();
  const Chart3DPainter first(in);
  // Two painters built from equal inputs, with the same shared pointers, need no repaint.
  EXPECT_FALSE(Chart3DPainter(in).shouldRepaint(first));
  Chart3DPainterInputs halo = in;
  // The halo colour alone does not count as a change.
  halo.haloColor = Qt::black;
  EXPECT_FALSE(Chart3DPainter(halo).shouldRepaint(first));
  Chart3DPainterInputs turned = in;
  turned.settings.camera = turned.settings.camera.orbited(5, 0);
  EXPECT_TRUE(Chart3DPainter(turned).shouldRepaint(first));
  Chart3DPainterInputs restyled = in;
  // An equal copy under a new pointer is enough for a repaint: the style is compared by identity,
  // not by content. A caller keeps the same pointer while nothing changed.
  restyled.style = std::make_shared<Chart3DStyle>(*in.style);
  EXPECT_TRUE(Chart3DPainter(restyled).shouldRepaint(first));
  Chart3DPainterInputs relabelled = in;
  // Replacing the spoken labels asks for new accessibility nodes but not for new pixels.
  relabelled.semanticLabels = std::make_shared<std::map<int, QString>>();
  EXPECT_FALSE(Chart3DPainter(relabelled).shouldRepaint(first));
  EXPECT_TRUE(Chart3DPainter(relabelled).shouldRebuildSemantics(first));
}

TEST_F(PainterFixture, PaintingThroughAPainterMatchesPaintingIntoTheImage) {
  setStyle();
  in.showLabels = false;
  const QImage direct = paint();
  QImage viaPainter(640, 400, QImage::Format_ARGB32_Premultiplied);
  viaPainter.fill(QColor(0xF6F3EE));
  {
    // The inner scope ends the painter before the image is read.
    QPainter p(&viaPainter);
    Chart3DPainter(in).paint(p);
  }
  int differing = 0;
  // Every third pixel in both directions is sampled, 214 x 134 points.
  for (int y = 0; y < 400; y += 3)
    for (int x = 0; x < 640; x += 3) {
      const QRgb a = direct.pixel(x, y), b = viaPainter.pixel(x, y);
      differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2;
    }
  EXPECT_EQ(differing, 0);
  // Two blank images would match as well, so one pixel is checked to differ from the background.
  EXPECT_NE(direct.pixel(320, 150), QColor(0xF6F3EE).rgba());  // the teeth are there
}

// Findings of every kind on every tooth and a full perio exam, in both looks.
class Chart3DFrameReference : public PainterFixture, public testing::WithParamInterface<bool> {};

TEST_P(Chart3DFrameReference, MatchesTheCommittedImage) {
  const bool xray = GetParam();
  const char* surfaces[] = {"M", "D", "O", "B", "L"};
  const char* surfaceCodes[] = {"CARIES", "COMPOSITE", "AMALGAM", "SEALANT", "FRACTURE"};
  const char* statuses[] = {"EXISTING", "PLANNED", "COMPLETED", "WATCH"};
  const char* wholeCodes[] = {"CROWN", "RCT", "BONE_LOSS", "PERIAPICAL", "VENEER"};
  const auto& teeth = in.scene->teeth();
  PerioByTooth exam;
  // The moduli mix teeth, surfaces, codes and statuses in a repeatable way. Every sixth record is
  // for a whole tooth: i = 5 gives a planned CROWN, i = 7 a COMPOSITE on surface O under WATCH.
  // The 20 whole-tooth records use each of their five codes four times.
  for (int i = 0; i < 120; ++i) {
    ClinicalRecord r;
    r.id = QStringLiteral("r%1").arg(i);
    r.toothNumber = teeth[std::size_t(i % 32)].tooth;
    const bool whole = i % 6 == 5;
    r.surfaceId = whole ? QStringLiteral("WHOLE") : QString::fromLatin1(surfaces[i % 5]);
    r.conditionCode = QString::fromLatin1(whole ? wholeCodes[(i / 6) % 5] : surfaceCodes[(i / 5) % 5]);
    r.status = QString::fromLatin1(statuses[i % 4]);
    // Records are one hour apart, so no two dates tie. The cast comes first to keep the product in
    // 64 bits, as 3600 * 1000000 already exceeds a 32-bit int.
    r.dateRecorded = DateTime::utc(2024, 1, 1).add(Micros(qint64(i) * 3600 * 1000000));
    styleInputs.records.push_back(r);
  }
  for (std::size_t k = 0; k < teeth.size(); ++k) {
    dental3d::PerioToothData d;
    for (std::size_t s = 0; s < 6; ++s) {
      // Six sites in a row step through all six remainders, so every tooth has the depths 2 to 7
      // once, shifted by one from tooth to tooth.
      d.depths.push_back(int(2 + (k + s) % 6));
      d.bleeding.push_back((k + s) % 4 == 0);
      d.suppuration.push_back((k + s) % 9 == 0);
      d.recession.push_back(int((k + s) % 3) - 1);
    }
    exam[teeth[k].tooth] = d;
  }
  styleInputs.perio = exam;
  styleInputs.selected = 36;
  setStyle();
  in.settings.xray = xray;
  in.showLabels = false;
  // The halo takes the background of the look, and the same colour fills the image below.
  in.haloColor = xray ? QColor(0x151A22) : QColor(0xF6F3EE);
  QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(in.haloColor);
  Chart3DPainter(in).paintInto(image);

  const QString name = QStringLiteral("%1/presentation/chart/reference/chart3d_%2.png")
                           .arg(test::testSourceDir(), xray ? QStringLiteral("xray") : QStringLiteral("front"));
  // With the variable at 1 the new picture is saved before the reference is read, so that run
  // compares it with its own file.
  if (qEnvironmentVariableIntValue("QIV_UPDATE_REFERENCES") == 1) image.save(name);
  // Both pictures need one pixel format to be comparable. A file that can't be read gives a null
  // image, which the size check stops before any pixel is read.
  const QImage expected = QImage(name).convertToFormat(image.format());
  ASSERT_EQ(expected.size(), image.size()) << name.toStdString();
  // The chart's own drawing is exact; a channel may move by one or two where
  // a rounding of its arithmetic does, and Qt's anti-aliasing of the markers a
  // little more on a few pixels.
  int off = 0, worst = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb a = image.pixel(x, y), e = expected.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                              std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
      off += d > 2;
      worst = std::max(worst, d);
    }
  // 640 * 400 / 2000 allows 128 pixels to be off by more than 2 in some channel. The worst
  // difference is only reported, not limited.
  EXPECT_LE(off, image.width() * image.height() / 2000) << "worst channel difference " << worst;
}

INSTANTIATE_TEST_SUITE_P(FrontAndXray, Chart3DFrameReference, testing::Bool());

}  // namespace
}  // namespace qiv
