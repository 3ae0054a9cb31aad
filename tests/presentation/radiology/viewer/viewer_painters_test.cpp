// The film painters and their rules as tables: sizes on screen and baked,
// the arc's shorter way, chips kept inside the canvas, hit tests at the
// tolerance and on ties, the AI boxes' colours and label ink, and pixels
// probed on painted films.

#include "presentation/features/radiology/viewer/ai_findings_overlay.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"
#include "presentation/features/radiology/viewer/radiograph_bake.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qiv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AnnotationPainterTest, StrokeAndFontSizesOnScreenAndBaked) {
  struct Case {
    QSizeF size;
    std::optional<double> scale;
    double stroke, font;
  };
  const Case cases[] = {
      {{1000, 800}, 4, 0.625, 3.5},
      {{1000, 800}, std::nullopt, 3.2, 19.2},
      {{100, 100}, std::nullopt, 1, 9},
      {{5000, 4000}, std::nullopt, 12, 48},
      {{3000, 2000}, std::nullopt, 8, 48},
      {{400, 300}, std::nullopt, 1.2, 9},
      // Scales that are no scale.
      {{1000, 800}, 0, 3.2, 19.2},
      {{1000, 800}, -2, 3.2, 19.2},
      {{1000, 800}, kNaN, 3.2, 19.2},
      {{1000, 800}, kInf, 3.2, 19.2},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(AnnotationPainter::strokeWidthFor(c.size, c.scale), c.stroke) << c.size.width();
    EXPECT_DOUBLE_EQ(AnnotationPainter::fontSizeFor(c.size, c.scale), c.font) << c.size.width();
  }
}

TEST(AnnotationPainterTest, ChipsStayInsideTheCanvas) {
  const QSizeF canvas(200, 100);
  // Wider than the canvas: flush with the right edge, its left past the left edge.
  const QRectF wide = annotationChipRect({100, 50}, {300, 10}, 10, canvas, true);
  EXPECT_DOUBLE_EQ(wide.right(), 200);
  EXPECT_LT(wide.left(), 0);
  // Above its anchor near the top: flips below the anchor.
  const QRectF top = annotationChipRect({100, 5}, {40, 10}, 10, canvas, true);
  EXPECT_DOUBLE_EQ(top.top(), 5 + 6);
  // At the left edge: starts at 0.
  EXPECT_DOUBLE_EQ(annotationChipRect({2, 50}, {40, 10}, 10, canvas, true).left(), 0);
  // Hanging below near the bottom: ends at the bottom.
  EXPECT_DOUBLE_EQ(annotationChipRect({100, 98}, {40, 10}, 10, canvas, false).bottom(), 100);
}

TEST(AnnotationPainterTest, HitTestsPickTheNearestStrictlyWithinTheTolerance) {
  const QSizeF size(100, 100);
  const ViewGeometry none;
  const ImageAnnotation a = ImageAnnotation::length(QStringLiteral("a"), {0.1, 0.5}, {0.4, 0.5});
  const ImageAnnotation b = ImageAnnotation::length(QStringLiteral("b"), {0.6, 0.5}, {0.9, 0.5});
  const ImageAnnotation note = ImageAnnotation::note(QStringLiteral("n"), {0.5, 0.1}, QStringLiteral("a long note"));
  const QList<ImageAnnotation> list{a, b, note};
  struct Case {
    QPointF at;
    double tolerance;
    std::optional<QString> hit;
  };
  const Case cases[] = {
      {{25, 52}, 5, QStringLiteral("a")}, {{50, 50}, 10.001, QStringLiteral("a")},  // both at 10: the earlier one
      {{50, 60}, 10, std::nullopt},                                     // exactly at the tolerance from everything
      {{75, 49}, 5, QStringLiteral("b")}, {{50, 17}, 5, std::nullopt},  // on the note's chip, far from its point
      {{50, 12}, 5, QStringLiteral("n")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hitTestAnnotation(list, none, size, c.at, c.tolerance), c.hit)
        << c.at.x() << "," << c.at.y() << " tol " << c.tolerance;
  EXPECT_EQ(hitTestAnnotation(list, none, size, {50, 50}, 10), std::nullopt);

  // Handles: the nearest point, the lower index on a tie, under every turn.
  const ImageAnnotation angle = ImageAnnotation::angle(QStringLiteral("g"), {0.2, 0.2}, {0.5, 0.5}, {0.8, 0.2});
  EXPECT_EQ(hitTestHandle(angle, none, size, {50, 48}, 5), 1);
  EXPECT_EQ(hitTestHandle(angle, none, size, {50, 35}, 5), std::nullopt);
  const ImageAnnotation twin = ImageAnnotation::length(QStringLiteral("t"), {0.5, 0.5}, {0.5, 0.5});
  EXPECT_EQ(hitTestHandle(twin, none, size, {50, 50}, 5), 0);
  const ViewGeometry turned{ImageRotation::r90, true, false};
  const QPointF shown = AnnotationPainter::place({0.8, 0.2}, turned, size);
  EXPECT_EQ(hitTestHandle(angle, turned, size, shown, 2), 2);
  EXPECT_EQ(hitTestAnnotation({angle}, turned, size, shown, 2), QStringLiteral("g"));
  EXPECT_DOUBLE_EQ(distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5, 5));
  EXPECT_DOUBLE_EQ(distanceToSegment({5, 3}, {0, 0}, {10, 0}), 3);
  EXPECT_DOUBLE_EQ(distanceToSegment({-4, 3}, {0, 0}, {10, 0}), 5);
}

QImage painted(const AnnotationPainter& painter, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  return image;
}

bool isMint(QRgb c) { return qGreen(c) > 150 && qBlue(c) > 120 && qRed(c) < 180; }

TEST(AnnotationPainterTest, AnAngleAcrossTheLeftTakesTheShortWayRound) {
  // Arms at -170 and +170 degrees from the vertex (in the frame's y-down terms): the arc runs through 180.
  const QSize size(400, 400);
  const double rad = 170 * M_PI / 180;
  const NPoint v{0.5, 0.5};
  const NPoint a{0.5 + 0.4 * std::cos(-rad), 0.5 + 0.4 * std::sin(-rad)};
  const NPoint c{0.5 + 0.4 * std::cos(rad), 0.5 + 0.4 * std::sin(rad)};
  AnnotationPainter painter;
  painter.annotations = {ImageAnnotation::angle(QStringLiteral("g"), a, v, c)};
  painter.screenScale = 1;  // lines 2.5 px
  const QImage image = painted(painter, size);
  const double r = 0.35 * 0.4 * 400;
  EXPECT_TRUE(isMint(image.pixel(int(200 - r), 200))) << "the arc passes 180 degrees";
  EXPECT_FALSE(isMint(image.pixel(int(200 + r), 200))) << "not the long way through 0 degrees";
}

TEST(AnnotationPainterTest, DegenerateShapesDrawNoCapsHeadOrArc) {
  AnnotationPainter painter;
  painter.screenScale = 1;
  painter.annotations = {ImageAnnotation::length(QStringLiteral("l"), {0.25, 0.25}, {0.25, 0.25}),
                         ImageAnnotation::arrow(QStringLiteral("r"), {0.75, 0.25}, {0.75, 0.25}),
                         ImageAnnotation::angle(QStringLiteral("g"), {0.25, 0.75}, {0.25, 0.75}, {0.45, 0.75})};
  const QImage image = painted(painter, {200, 200});
  // A cap would reach 7.5 px across the point; nothing stands there.
  EXPECT_FALSE(isMint(image.pixel(50, 50 + 6)));
  EXPECT_FALSE(isMint(image.pixel(150 - 4, 50 + 2)));
  // The zero-length arm leaves no arc; the other arm is drawn.
  EXPECT_TRUE(isMint(image.pixel(70, 150)));
  EXPECT_FALSE(isMint(image.pixel(50, 150 - 6)));
}

TEST(AnnotationPainterTest, CaptionsReadInTheirOwnDirectionOtherLabelsInTheScreens) {
  const ImageAnnotation arrow = ImageAnnotation::arrow(QStringLiteral("r"), {0, 0}, {1, 1});
  const ImageAnnotation length = ImageAnnotation::length(QStringLiteral("l"), {0, 0}, {1, 1});
  EXPECT_EQ(AnnotationPainter::labelDirectionFor(arrow, QStringLiteral("پوسیدگی"), Qt::LeftToRight), Qt::RightToLeft);
  EXPECT_EQ(AnnotationPainter::labelDirectionFor(arrow, QStringLiteral("caries"), Qt::RightToLeft), Qt::LeftToRight);
  EXPECT_EQ(AnnotationPainter::labelDirectionFor(arrow, QStringLiteral("12"), Qt::RightToLeft), Qt::RightToLeft);
  EXPECT_EQ(AnnotationPainter::labelDirectionFor(length, QStringLiteral("12 mm"), Qt::RightToLeft), Qt::RightToLeft);
}

// Zoomed in, the painters skip what cannot reach the screen: a window of the
// film painted through a shifted painter shows what the same part of the
// whole film painted at once shows, for marks and boxes whose lines, heads or
// labels only just reach into the window from every side.
TEST(FilmPaintersTest, AWindowPaintsWhatTheWholeFilmShowsThere) {
  const QSize whole(600, 400);
  const QRect windows[] = {{200, 150, 200, 100}, {0, 0, 150, 120}, {430, 260, 170, 140}, {250, 0, 90, 60}};
  AnnotationPainter marks;
  marks.screenScale = 1;
  marks.sourceWidth = whole.width();
  marks.sourceHeight = whole.height();
  marks.selectedId = QStringLiteral("sel");
  for (int i = 0; i < 36; ++i) {
    const double x = (i % 6) / 6.0 + 0.03, y = (i / 6) / 6.0 + 0.05;
    const QString id = i == 7 ? QStringLiteral("sel") : QStringLiteral("m%1").arg(i);
    switch (i % 4) {
      case 0: marks.annotations << ImageAnnotation::length(id, {x, y}, {x + 0.12, y + 0.04}); break;
      case 1: marks.annotations << ImageAnnotation::angle(id, {x, y + 0.05}, {x + 0.05, y}, {x + 0.1, y + 0.05}); break;
      case 2:
        marks.annotations << ImageAnnotation::arrow(id, {x, y}, {x + 0.08, y + 0.08}, QStringLiteral("a long caption"));
        break;
      default: marks.annotations << ImageAnnotation::note(id, {x, y}, QStringLiteral("note %1").arg(i));
    }
  }
  QList<AiFinding> boxes;
  for (int i = 0; i < 12; ++i) {
    AiFinding f;
    f.tooth = 11 + i;
    f.condition = i % 2 ? QStringLiteral("CARIES") : QStringLiteral("BONE_LOSS");
    f.box = AiBox{(i % 4) / 4.0 + 0.02, (i / 4) / 3.0 + 0.06, 0.15, 0.12};
    boxes << f;
  }
  const RadiographOverlayPainter overlay{boxes, Qt::LeftToRight, false, 1.0};
  const auto paint = [&](QSize device, QPoint origin) {
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.translate(-origin);
    overlay.paint(p, QSizeF(whole));
    marks.paint(p, QSizeF(whole));
    return image;
  };
  const QImage all = paint(whole, {});
  for (const QRect& w : windows) {
    const QImage part = paint(w.size(), w.topLeft());
    const QImage want = all.copy(w);
    // The raster engine clips at the device's edge, which moves antialiased
    // edges by a level or two; a mark left out differs by far more.
    int worst = 0;
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x) {
        const QRgb a = part.pixel(x, y), b = want.pixel(x, y);
        worst = std::max(
            {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 3) << w.x() << "," << w.y();
  }
}

TEST(OverlayPainterTest, ColoursShadesAndLabelInk) {
  struct Case {
    QString condition;
    std::optional<QString> severity;
    QRgb colour;
    bool darkInk;
  };
  const auto toward = [](QRgb c, double t) {
    const QColor k = QColor::fromRgba(c);
    return QColor::fromRgbF(float(k.redF() + (1 - k.redF()) * t), float(k.greenF() + (1 - k.greenF()) * t),
                            float(k.blueF() + (1 - k.blueF()) * t))
        .rgba();
  };
  const Case cases[] = {
      {QStringLiteral("CARIES"), QStringLiteral("severe"), 0xFFE53935, false},
      {QStringLiteral("CARIES"), QStringLiteral("moderate"), toward(0xFFE53935, 0.15), false},
      {QStringLiteral("CARIES"), QStringLiteral("Moderate"), 0xFFE53935, false},
      {QStringLiteral("PERIAPICAL"), QStringLiteral("mild"), toward(0xFFAB47BC, 0.30), false},
      {QStringLiteral("BONE_LOSS"), QStringLiteral("mild"), toward(0xFFFB8C00, 0.30), false},
      {QStringLiteral("BONE_LOSS"), std::nullopt, 0xFFFB8C00, false},
      {QStringLiteral("FRACTURE"), QStringLiteral("mild"), 0xFFFFC400, true},
      {QStringLiteral("caries"), std::nullopt, 0xFF42A5F5, false},
      {QStringLiteral("CALCULUS"), QStringLiteral("mild"), 0xFF42A5F5, false},
  };
  for (const Case& c : cases) {
    const QColor k = overlayColor(c.condition, c.severity);
    EXPECT_EQ(k.rgba(), c.colour) << c.condition.toStdString() << " " << c.severity.value_or(QString()).toStdString();
    EXPECT_EQ(overlayTextColor(k) != QColor(Qt::white), c.darkInk) << c.condition.toStdString();
  }
  EXPECT_NEAR(relativeLuminance(QColor::fromRgba(0xFFFFC400)), 0.61, 0.01);
  EXPECT_NEAR(relativeLuminance(overlayColor(QStringLiteral("BONE_LOSS"), QStringLiteral("mild"))), 0.52, 0.01);
  // Sizes: 2 and 13 screen pixels, else a share of the image.
  EXPECT_DOUBLE_EQ(RadiographOverlayPainter::lineWidthFor({2000, 1000}, std::nullopt), 6);
  EXPECT_DOUBLE_EQ(RadiographOverlayPainter::fontSizeFor({2000, 1000}, std::nullopt), 22);
  EXPECT_DOUBLE_EQ(RadiographOverlayPainter::lineWidthFor({200, 200}, std::nullopt), 1.5);
  EXPECT_DOUBLE_EQ(RadiographOverlayPainter::fontSizeFor({200, 200}, std::nullopt), 9);
  EXPECT_DOUBLE_EQ(RadiographOverlayPainter::lineWidthFor({200, 200}, 4), 0.5);
  EXPECT_DOUBLE_EQ(RadiographOverlayPainter::fontSizeFor({200, 200}, 2), 6.5);
}

AiFinding finding(QString condition, std::optional<AiBox> box, std::optional<QString> severity = std::nullopt) {
  AiFinding f;
  f.tooth = 36;
  f.condition = std::move(condition);
  f.box = box;
  f.severity = std::move(severity);
  return f;
}

TEST(OverlayPainterTest, BoxesAreTintedAndOutlinedAndABoxlessFindingDrawsNothing) {
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    RadiographOverlayPainter{{finding(QStringLiteral("CARIES"), AiBox{0.25, 0.5, 0.5, 0.25}),
                              finding(QStringLiteral("FRACTURE"), std::nullopt)},
                             Qt::LeftToRight,
                             false,
                             std::nullopt}
        .paint(p, {200, 200});
  }
  const QRgb edge = image.pixel(100, 100);  // the box's top edge
  EXPECT_GT(qRed(edge), 150);
  const QRgb inside = image.pixel(100, 125);  // 12% of red over black
  EXPECT_GT(qRed(inside), 10);
  EXPECT_LT(qRed(inside), 60);
  // The label sits on the box's upper edge, above it.
  bool label = false;
  for (int x = 52; x < 100; ++x) label |= qRed(image.pixel(x, 92)) > 180;
  EXPECT_TRUE(label);
  // Nothing beyond the box and its chip.
  EXPECT_EQ(image.pixel(20, 20), QColor(Qt::black).rgba());
  EXPECT_EQ(image.pixel(180, 180), QColor(Qt::black).rgba());
}

TEST(BakeTest, SizesTurnsAndEmptyRasters) {
  EXPECT_FALSE(bakeRadiograph(BakeInput{}));
  BakeInput empty;
  empty.raster = RgbaRaster::make(0, 0, {});
  EXPECT_FALSE(bakeRadiograph(empty));

  // A film turned a quarter: the baked picture is the turned one, and a length
  // across the film's top lands on the turned film's right side.
  const int w = 400, h = 300;
  BakeInput input;
  input.raster = RgbaRaster::fromGray(h, w, std::vector<std::uint8_t>(std::size_t(w) * h, 0));
  input.geometry = ViewGeometry{ImageRotation::r90, false, false};
  input.sourceWidth = w;
  input.sourceHeight = h;
  input.annotations = {ImageAnnotation::length(QStringLiteral("l"), {0.2, 0.1}, {0.8, 0.1})};
  const auto png = bakeRadiograph(input);
  ASSERT_TRUE(png);
  const QImage baked = QImage::fromData(*png);
  EXPECT_EQ(baked.size(), QSize(h, w));
  // The picture a report takes as it is holds what the PNG holds.
  const auto picture = bakeRadiographPicture(input);
  ASSERT_TRUE(picture);
  EXPECT_EQ(*picture, baked.convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(bakeRadiographPicture(empty));
  const QPointF mid = AnnotationPainter::place({0.5, 0.1}, input.geometry, QSizeF(h, w));
  EXPECT_GT(mid.x(), h * 0.8);
  bool line = false;
  for (int dx = -1; dx <= 1; ++dx) {
    const QRgb c = baked.pixel(int(mid.x()) + dx, int(mid.y()));
    line |= qGreen(c) > 100 && qGreen(c) > qRed(c);
  }
  EXPECT_TRUE(line) << mid.x() << "," << mid.y();
  EXPECT_EQ(baked.pixel(h / 4, w / 2), QColor(Qt::black).rgba());

  // Findings without boxes draw no overlay: the picture alone.
  BakeInput plain;
  plain.raster = RgbaRaster::fromGray(40, 30, std::vector<std::uint8_t>(40 * 30, 90));
  plain.findingsInView = {finding(QStringLiteral("CARIES"), std::nullopt)};
  const QImage alone = QImage::fromData(*bakeRadiograph(plain)).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < 30; y += 7)
    for (int x = 0; x < 40; x += 7) ASSERT_EQ(qRed(alone.pixel(x, y)), 90);
}

}  // namespace
}  // namespace qiv
