// The tooth painter, the arches and the chart's zoom rules: hit tests by
// geometry, looks checked at chosen pixels, and whole charts compared with
// reference images rendered once and committed (set QIV_UPDATE_REFERENCES=1
// to render them anew after a deliberate change of the drawing).
#include "presentation/features/chart/tooth_painter.h"
#include "presentation/features/chart/arch_chart.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/theme/orvane_theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <thread>

namespace qiv {
namespace {

ClinicalRecord finding(int tooth, QString surface, QString code, QString status, int day) {
  ClinicalRecord r;
  r.id = QStringLiteral("f%1-%2-%3").arg(tooth).arg(surface, code);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = std::move(surface);
  r.conditionCode = std::move(code);
  r.status = std::move(status);
  r.dateRecorded = DateTime::utc(2026, 1, day, 9);
  return r;
}

const ToothColors kColors{QColor(0x55, 0x55, 0x55), QColor(Qt::white)};

QImage toothImage(int fdi, const std::vector<ClinicalRecord>& findings, QSizeF size = {46, 46}) {
  QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paintTooth(p, size, fdi, ToothPaintPlan::of(fdi, findings), kColors);
  return img;
}

TEST(ToothGeometry, TapsResolveToTheZoneDrawnUnderThem) {
  struct Case {
    int fdi;
    QPointF at;
    QSizeF size;
    const char* surface;
  };
  const Case cases[] = {
      {16, {23, 23}, {46, 46}, "O"}, {16, {23, 5}, {46, 46}, "B"},  {16, {5, 23}, {46, 46}, "D"},
      {16, {41, 23}, {46, 46}, "M"}, {36, {23, 5}, {46, 46}, "L"},  {36, {5, 23}, {46, 46}, "M"},
      {36, {41, 23}, {46, 46}, "D"}, {11, {16, 8}, {32, 46}, "B"},  {11, {10.24, 10.24}, {32, 46}, "O"},
      {26, {3, 3}, {46, 46}, "B"},   {46, {23, 44}, {46, 46}, "B"}, {21, {2, 23}, {32, 46}, "M"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToothGeometry::surfaceAt(c.fdi, c.at, c.size), QLatin1String(c.surface))
        << c.fdi << " at " << c.at.x() << "," << c.at.y();
  EXPECT_EQ(ToothGeometry::widthFor(11), 32);
  EXPECT_EQ(ToothGeometry::widthFor(13), 36);
  EXPECT_EQ(ToothGeometry::widthFor(15), 40);
  EXPECT_EQ(ToothGeometry::widthFor(54), 46);  // primary molars are molars
}

TEST(ToothPainter, LooksShowWhereThePlanPutsThem) {
  // An empty tooth: the base colour in the centre, an opaque outline.
  const QImage empty = toothImage(16, {});
  EXPECT_EQ(empty.pixelColor(20, 20), QColor(Qt::white));
  EXPECT_EQ(empty.pixelColor(23, 0).alpha(), 255);

  // A completed composite on O fills the centre at full strength, not the sides.
  const QColor composite = conditionColor(QStringLiteral("COMPOSITE"), QStringLiteral("COMPLETED"));
  const QImage filled = toothImage(16, {finding(16, "O", "COMPOSITE", "COMPLETED", 1)});
  EXPECT_EQ(filled.pixelColor(20, 20).rgb(), composite.rgb());
  EXPECT_EQ(filled.pixelColor(23, 6), QColor(Qt::white));

  // A planned crown washes the whole tooth and rings it 1.2 in.
  const QColor crown = conditionColor(QStringLiteral("CROWN"), QStringLiteral("PLANNED"));
  const QImage ringed = toothImage(16, {finding(16, "WHOLE", "CROWN", "PLANNED", 1)});
  const QColor wash = ringed.pixelColor(20, 20);
  EXPECT_NE(wash, QColor(Qt::white));
  EXPECT_GT(wash.redF() * crown.redF() + wash.greenF() * crown.greenF() + wash.blueF() * crown.blueF(), 0.0);
  EXPECT_EQ(ringed.pixelColor(23, 1).rgb(), crown.rgb());

  // A lost tooth has no base fill: the selection tint shows through it.
  const QImage lost = toothImage(16, {finding(16, "WHOLE", "MISSING", "EXISTING", 1)});
  EXPECT_EQ(lost.pixelColor(23, 5).alpha(), 0);

  // An existing extraction: a solid cross 2.8 wide; a watched one is dashed, so
  // some points along its diagonal stay clear.
  const QImage solid = toothImage(16, {finding(16, "WHOLE", "EXTRACT", "EXISTING", 1)});
  const QImage dashed = toothImage(16, {finding(16, "WHOLE", "EXTRACT", "WATCH", 1)});
  // The 2.8 solid cross covers far more of the tooth in its colour than the
  // 1.6 dashed one.
  const QColor x = conditionColor(QStringLiteral("EXTRACT"), QStringLiteral("EXISTING"));
  auto inkOf = [&](const QImage& img) {
    int n = 0;
    for (int py = 0; py < img.height(); ++py)
      for (int px = 0; px < img.width(); ++px) {
        const QColor c = img.pixelColor(px, py);
        n += qAbs(c.red() - x.red()) + qAbs(c.green() - x.green()) + qAbs(c.blue() - x.blue()) < 60;
      }
    return n;
  };
  EXPECT_GT(inkOf(solid), 2 * inkOf(dashed));
  EXPECT_GT(inkOf(dashed), 10);
}

// Every zone stays inside the tooth's rounded outline and inside its own
// trapezoid, in every box the chart paints (each tooth type, plain and
// selected), for fills, stripes and planned borders alike: no colour ever
// reaches past the outline.
TEST(ToothPainter, ZonesStayInsideTheToothOutline) {
  const char* const looks[][2] = {{"COMPOSITE", "COMPLETED"}, {"CARIES", "WATCH"}, {"CARIES", "PLANNED"}};
  for (int fdi : {16, 26, 36, 46, 11, 13, 15, 24}) {
    const double w = ToothGeometry::widthFor(fdi);
    for (const QSizeF size : {QSizeF(w, 46), QSizeF(w - 3, 43), QSizeF(w, 58)}) {
      QPainterPath outline, grown;
      outline.addRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
      grown.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(-1.5, -1.5, 1.5, 1.5), 9.5, 9.5);
      const double k = 0.32 * size.width();
      for (const char* s : {"M", "D", "O", "B", "L"}) {
        const QString surface = QString::fromLatin1(s);
        const QPainterPath zone = ToothGeometry::zone(fdi, surface, size);
        int stray = 0;
        for (double y = 0.25; y < size.height(); y += 0.5)
          for (double x = 0.25; x < size.width(); x += 0.5) {
            if (!zone.contains(QPointF(x, y))) continue;
            stray += !outline.contains(QPointF(x, y));
            // A point of the zone is one a tap there resolves to the zone,
            // away from the slanted sides where two zones meet.
            const bool onSide = qAbs(qMin(x, size.width() - x) - qMin(y, size.height() - y)) < 0.6 ||
                                qAbs(x - k) < 0.6 || qAbs(size.width() - k - x) < 0.6 || qAbs(y - k) < 0.6 ||
                                qAbs(size.height() - k - y) < 0.6;
            if (!onSide) stray += ToothGeometry::surfaceAt(fdi, {x, y}, size) != surface;
          }
        EXPECT_EQ(stray, 0) << fdi << " " << s << " in " << size.width() << "x" << size.height();

        for (const auto& look : looks) {
          const QString code = QString::fromLatin1(look[0]);
          QImage img((size + QSizeF(8, 8)).toSize(), QImage::Format_ARGB32_Premultiplied);
          img.fill(Qt::transparent);
          QPainter p(&img);
          p.translate(4, 4);
          paintTooth(p, size, fdi, ToothPaintPlan::of(fdi, {finding(fdi, surface, code, look[1], 1)}), kColors);
          p.end();
          // A pixel in the fill's colour lies on its zone: a tap there (or a
          // pixel and a half away, for anti-aliasing) resolves to the surface.
          const QColor fill = conditionColor(code, QString::fromLatin1(look[1]));
          const bool filled = QLatin1String(look[1]) == QLatin1String("COMPLETED");
          int outside = 0, spilled = 0;
          for (int py = 0; py < img.height(); ++py)
            for (int px = 0; px < img.width(); ++px) {
              const QColor c = img.pixelColor(px, py);
              const QPointF at(px - 3.5, py - 3.5);
              if (!grown.contains(at) && c.alpha() > 0) ++outside;
              if (!filled || c.alpha() < 250 ||
                  qAbs(c.red() - fill.red()) + qAbs(c.green() - fill.green()) + qAbs(c.blue() - fill.blue()) > 12)
                continue;
              bool near = false;
              for (const QPointF d :
                   {QPointF(0, 0), QPointF(1.5, 0), QPointF(-1.5, 0), QPointF(0, 1.5), QPointF(0, -1.5)})
                near = near || ToothGeometry::surfaceAt(fdi, at + d, size) == surface;
              spilled += !near;
            }
          EXPECT_EQ(outside, 0) << fdi << " " << s << " " << look[1] << " in " << size.width() << "x" << size.height();
          EXPECT_EQ(spilled, 0) << fdi << " " << s << " in " << size.width() << "x" << size.height();
        }
      }
    }
  }
}

TEST(ToothPainter, MarkerDotsAndSwatches) {
  EXPECT_EQ(markerDotsSize(3), QSizeF(22, 6));
  EXPECT_EQ(markerDotsSize(1), QSizeF(6, 6));
  const QColor c(0x1e, 0x88, 0xe5);
  auto swatch = [&](const char* status) {
    QImage img(14, 14, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintFindingSwatch(p, {14, 14}, c, QString::fromLatin1(status), false);
    return img;
  };
  // Existing: a fill at 0.7 with no border; planned: a wash with a solid inner border.
  const QImage existing = swatch("EXISTING");
  EXPECT_NEAR(existing.pixelColor(7, 7).alphaF(), 0.7, 0.01);
  EXPECT_NEAR(existing.pixelColor(7, 0).alphaF(), 0.7, 0.01);
  const QImage planned = swatch("PLANNED");
  EXPECT_NEAR(planned.pixelColor(7, 7).alphaF(), 0.22, 0.01);
  EXPECT_EQ(planned.pixelColor(7, 0).alpha(), 255);
  const QImage watch = swatch("WATCH");
  EXPECT_EQ(watch.pixelColor(7, 0).alpha(), 255);
  int clear = 0;
  for (int i = 2; i < 12; ++i) clear += watch.pixelColor(i, 7).alpha() < 80;
  EXPECT_GT(clear, 2);  // stripes, not a fill
}

TEST(ToothPainter, SpokenDescriptionFollowsTheDrawing) {
  EXPECT_EQ(toothSemanticsLabel(false, QStringLiteral("16"), {}, 16),
            QStringLiteral("Tooth 16, Upper right first molar"));
  const std::vector<ClinicalRecord> findings{finding(16, "O", "CARIES", "PLANNED", 1)};
  EXPECT_EQ(toothSemanticsLabel(false, QStringLiteral("16"), findings, 16),
            QStringLiteral("Tooth 16, Upper right first molar. Caries, Occlusal, Planned"));
  EXPECT_TRUE(toothSemanticsLabel(true, QStringLiteral("۱۶"), findings, 16).startsWith(QStringLiteral("دندان ۱۶، ")));
}

TEST(ArchLayoutTest, NaturalSizesAndHalves) {
  const std::vector<int> upper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
  const std::vector<int> lower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
  const std::vector<int> primary{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
  EXPECT_DOUBLE_EQ(ArchLayout::naturalWidthOf(upper, true), 741.5);
  EXPECT_DOUBLE_EQ(ArchLayout::naturalWidthOf(primary, true), 453.5);
  EXPECT_EQ(ArchLayout::of(upper, lower, ArchLayout::Size::medium).naturalSize, QSizeF(741.5, 180));
  EXPECT_EQ(ArchLayout::of(upper, lower, ArchLayout::Size::compact).naturalSize, QSizeF(366, 384));
  EXPECT_EQ(ArchLayout::halvesOf(primary).first, (std::vector<int>{55, 54, 53, 52, 51}));
  EXPECT_EQ(ArchLayout::sizeFor(599), ArchLayout::Size::compact);
  EXPECT_EQ(ArchLayout::sizeFor(600), ArchLayout::Size::medium);
  EXPECT_EQ(ArchLayout::sizeFor(840), ArchLayout::Size::wide);
  // The patient's upper right molar stays at the far left.
  const ArchLayout medium = ArchLayout::of(upper, lower, ArchLayout::Size::medium);
  EXPECT_EQ(medium.slots.front().fdi, 18);
  EXPECT_LT(medium.slots.front().box.left(), 4);
}

TEST(ChartZoomTest, StepsBetweenFitAndMax) {
  const ChartZoom zoom = ChartZoom::forWidth(600, 741.5, 32, false);
  EXPECT_NEAR(zoom.fitScale(), 584 / 741.5, 1e-9);
  EXPECT_DOUBLE_EQ(zoom.initial(), 1.375);
  EXPECT_DOUBLE_EQ(zoom.max(), 3.4375);
  EXPECT_TRUE(zoom.isZoomed(zoom.initial()));
  EXPECT_DOUBLE_EQ(zoom.stepIn(1.375), 2.2);
  EXPECT_DOUBLE_EQ(zoom.stepIn(2.2), 3.4375);
  EXPECT_FALSE(zoom.canZoomIn(3.4375 - 0.0005));
  EXPECT_DOUBLE_EQ(zoom.clamp(0.1), zoom.fitScale());
  EXPECT_DOUBLE_EQ(zoom.clamp(9), 3.4375);
  const ChartZoom roomy = ChartZoom::forWidth(2 * 741.5 + 16, 741.5, 32, false);
  EXPECT_DOUBLE_EQ(roomy.initial(), 2.0);
  EXPECT_DOUBLE_EQ(roomy.stepIn(2.0), 2.2);
  EXPECT_DOUBLE_EQ(roomy.stepIn(2.2), 5.0);
  EXPECT_DOUBLE_EQ(ChartZoom::forWidth(16, 741.5, 32, true).fitScale(), 1);
  EXPECT_FALSE(ChartZoom::forWidth(400, 366, 32, true).isZoomed(ChartZoom::forWidth(400, 366, 32, true).initial()));
}

// A chart with every look on it.
std::vector<ClinicalRecord> sampleChart() {
  return {finding(16, "M", "COMPOSITE", "COMPLETED", 1), finding(16, "O", "COMPOSITE", "COMPLETED", 1),
          finding(15, "D", "CARIES", "PLANNED", 2),      finding(14, "WHOLE", "RCT", "EXISTING", 1),
          finding(14, "WHOLE", "CROWN", "EXISTING", 2),  finding(11, "B", "VENEER", "PLANNED", 3),
          finding(21, "O", "CARIES", "WATCH", 3),        finding(26, "WHOLE", "MISSING", "EXISTING", 1),
          finding(26, "WHOLE", "IMPLANT", "PLANNED", 4), finding(36, "WHOLE", "CROWN", "PLANNED", 4),
          finding(36, "WHOLE", "EXTRACT", "PLANNED", 5), finding(46, "WHOLE", "EXTRACT", "EXISTING", 2),
          finding(45, "WHOLE", "EXTRACT", "WATCH", 2),   finding(47, "L", "AMALGAM", "EXISTING", 1),
          finding(47, "D", "CARIES", "REFERRED", 3),     finding(33, "WHOLE", "PERIAPICAL", "WATCH", 2),
          finding(33, "WHOLE", "RCT", "PLANNED", 3),     finding(38, "WHOLE", "MISSING", "EXISTING", 1)};
}

QImage renderChart(bool dark, ToothNumberingSystem numbering, bool fa) {
  const QLocale locale(fa ? QLocale::Persian : QLocale::English);
  const auto theme = dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale);
  const auto& s = theme->scheme();
  ArchPaintInput input;
  input.findingsByTooth = findingsByTooth(sampleChart());
  input.numbering = numbering;
  input.fa = fa;
  input.selected = 16;
  input.colors = {s.outline, s.surface};
  input.onSurface = s.onSurface;
  input.onSurfaceVariant = s.onSurfaceVariant;
  input.primary = s.primary;
  input.divider = s.outlineVariant;
  input.labelFont = theme->font(theme->textTheme().labelSmall.style);
  const ArchLayout layout =
      ArchLayout::of({18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28},
                     {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38}, ArchLayout::Size::medium);
  QImage img(layout.naturalSize.toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(s.surface);
  QPainter p(&img);
  paintArches(p, layout, input, plansOf(layout, input));
  return img;
}

// The chart keeps each tooth's drawing between paints: a later paint with a
// changed finding, theme, scale or selection must show the change, exactly as
// a painter that kept nothing (a new thread keeps its own drawings) shows it.
TEST(ArchChartTest, AKeptToothDrawingFollowsItsFindingsThemeScaleAndSelection) {
  struct Step {
    const char* what;
    bool dark;
    double scale, shift;
    bool extraCaries;
    int selected;
  };
  const Step steps[] = {{"first paint", false, 1, 0, false, 16},
                        {"the same again", false, 1, 0, false, 16},
                        {"a new finding on 16", false, 1, 0, true, 16},
                        {"dark theme", true, 1, 0, true, 16},
                        {"zoomed, off the pixel grid", true, 1.5, 0.3, true, 16},
                        {"another tooth selected", true, 1.5, 0.3, true, 36}};
  const ArchLayout layout =
      ArchLayout::of({18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28},
                     {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38}, ArchLayout::Size::medium);
  const auto render = [&layout](const Step& step) {
    const auto theme =
        step.dark ? OrvaneTheme::dark(QLocale(QLocale::English)) : OrvaneTheme::light(QLocale(QLocale::English));
    const auto& s = theme->scheme();
    std::vector<ClinicalRecord> findings = sampleChart();
    if (step.extraCaries) findings.push_back(finding(16, "O", "CARIES", "PLANNED", 9));
    ArchPaintInput input;
    input.findingsByTooth = findingsByTooth(findings);
    input.selected = step.selected;
    input.colors = {s.outline, s.surface};
    input.onSurface = s.onSurface;
    input.onSurfaceVariant = s.onSurfaceVariant;
    input.primary = s.primary;
    input.divider = s.outlineVariant;
    QImage img((layout.naturalSize * 1.6).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(s.surface);
    QPainter p(&img);
    p.translate(step.shift, step.shift);
    p.scale(step.scale, step.scale);
    paintArches(p, layout, input, plansOf(layout, input));
    return img;
  };
  for (const Step& step : steps) {
    const QImage kept = render(step);
    QImage fresh;
    std::thread([&] { fresh = render(step); }).join();
    EXPECT_TRUE(kept == fresh) << step.what;
  }
}

// A tooth drawn anew for the screen blends its colours over the coverage kept
// for its shapes: it must give exactly the pixels painting its paths gives,
// for every look of the sample chart, plain and selected, on and off the pixel
// grid, and again when only the colours change (the kept coverage is used).
TEST(ToothPainter, AToothDrawnFromKeptShapesMatchesItsPaintedPaths) {
  struct Placement {
    QPointF origin, scale;
  };
  const Placement placements[] = {{{4, 4}, {1, 1}},
                                  {{4.3125, 4.75}, {1.6, 1.6}},
                                  {{4.5, 4.015625}, {2.5893, 2.5893}},
                                  {{4, 4}, {2, 2}},
                                  {{4.25, 4.5}, {3, 1.25}}};
  const auto light = OrvaneTheme::light(QLocale(QLocale::English));
  const auto dark = OrvaneTheme::dark(QLocale(QLocale::English));
  const ToothColors looks[] = {{light->scheme().outline, light->scheme().surface},
                               {dark->scheme().outline, dark->scheme().surface},
                               {QColor(0x60, 0x5c, 0x57), QColor(Qt::white)}};
  const auto byTooth = findingsByTooth(sampleChart());
  int compared = 0;
  for (const auto& [fdi, findings] : byTooth) {
    const ToothPaintPlan plan = ToothPaintPlan::of(fdi, findings);
    const double w = ToothGeometry::widthFor(fdi);
    for (const QSizeF size : {QSizeF(w, 46), QSizeF(w - 3, 43)})
      for (const Placement& at : placements)
        for (const ToothColors& colors : looks) {
          const QSize pixels(int(std::ceil(size.width() * at.scale.x() + at.origin.x())) + 4,
                             int(std::ceil(size.height() * at.scale.y() + at.origin.y())) + 4);
          QImage painted(pixels, QImage::Format_ARGB32_Premultiplied);
          painted.fill(Qt::transparent);
          {
            QPainter p(&painted);
            p.translate(at.origin);
            p.scale(at.scale.x(), at.scale.y());
            paintTooth(p, size, fdi, plan, colors);
          }
          QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
          drawn.fill(Qt::transparent);
          drawToothInto(drawn, at.origin, at.scale, size, fdi, plan, colors);
          qsizetype off = 0;
          for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
              off += reinterpret_cast<const QRgb*>(painted.constScanLine(y))[x] !=
                     reinterpret_cast<const QRgb*>(drawn.constScanLine(y))[x];
          EXPECT_EQ(off, 0) << "tooth " << fdi << " " << size.width() << "x" << size.height() << " at scale "
                            << at.scale.x() << " outline " << colors.outline.name().toStdString();
          ++compared;
        }
  }
  EXPECT_EQ(compared, int(byTooth.size()) * 2 * 5 * 3);
}

// The selection's tint is blitted from its coverage: the same pixels as the
// painter's own fill, over a background that is not one colour, under a clip,
// scaled and off the pixel grid, translucent or not.
TEST(ToothPainter, ATranslucentFillMatchesThePaintersFill) {
  struct Case {
    QColor colour;
    double scale, shift;
    bool clipped;
  };
  QColor tint(0x1e, 0x6b, 0x5c);
  tint.setAlphaF(0.12);
  const Case cases[] = {{tint, 1, 0, false},
                        {tint, 2.5893, 0.3, false},
                        {QColor(0xd0, 0xbc, 0xff, 31), 1.6, 0.75, true},
                        {QColor(200, 30, 60, 254), 3, 0.1, true},
                        {QColor(0x1e, 0x6b, 0x5c), 2, 0.5, false}};
  QPainterPath frame;
  frame.addRoundedRect(QRectF(10.75, 6.75, 44.5, 44.5), 10, 10);
  for (const Case& c : cases) {
    QImage background(200, 170, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < background.height(); ++y)
      for (int x = 0; x < background.width(); ++x)
        background.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 128 + (x * y) % 128));
    QImage painted = background, blitted = background;
    for (QImage* target : {&painted, &blitted}) {
      QPainter p(target);
      if (c.clipped) p.setClipRect(QRect(30, 20, 90, 200));
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(c.shift, c.shift);
      p.scale(c.scale, c.scale);
      if (target == &painted) p.fillPath(frame, c.colour);
      else fillTranslucent(p, frame, c.colour);
    }
    EXPECT_TRUE(painted == blitted) << c.colour.name(QColor::HexArgb).toStdString() << " at scale " << c.scale;
    EXPECT_FALSE(painted == background);
  }
}

class ChartReference : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(ChartReference, MatchesTheCommittedImage) {
  const auto [dark, system] = GetParam();
  const ToothNumberingSystem numbering = system == 1 ? ToothNumberingSystem::universal : ToothNumberingSystem::fdi;
  const bool fa = system == 2;
  const QImage actual = renderChart(dark, numbering, fa);
  const QString name = QStringLiteral("%1/presentation/chart/reference/chart_%2_%3.png")
                           .arg(qiv::test::testSourceDir(), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                system == 0   ? QStringLiteral("fdi")
                                : system == 1 ? QStringLiteral("universal")
                                              : QStringLiteral("fdi_fa"));
  // Small differences of anti-aliasing and text rendering are tolerated.
  const qsizetype off = qiv::test::pixelsOffReference(actual, name);
  ASSERT_GE(off, 0) << "no reference image of this size " << name.toStdString();
  EXPECT_LT(off, actual.width() * actual.height() / 1000) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(LightDarkNumbering, ChartReference,
                         testing::Combine(testing::Bool(), testing::Values(0, 1, 2)));

TEST(ArchChartTest, QuickTapChartsASurfaceAndRepaintsOnlyChangedTeeth) {
  ArchChart chart;
  chart.setTeeth({18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28},
                 {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38});
  chart.resize(1000, 260);
  chart.setQuick(true);
  chart.show();
  QSignalSpy surfaces(&chart, &ArchChart::surfaceTapped);
  QSignalSpy teeth(&chart, &ArchChart::toothTapped);
  for (const char* s : {"M", "O", "D", "B", "L"}) {
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.pointOf(16, QLatin1String(s)).toPoint());
    ASSERT_EQ(surfaces.size(), 1) << s;
    EXPECT_EQ(surfaces.takeFirst(), (QVariantList{16, QString::fromLatin1(s)}));
  }
  chart.setQuick(false);
  QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.pointOf(36, QStringLiteral("O")).toPoint());
  EXPECT_EQ(teeth.takeFirst(), QVariantList{36});

  // The gesture rule in quick charting: holding still on a tooth opens it
  // (and its release charts nothing); a press that drags away does neither.
  chart.setQuick(true);
  const QPoint at = chart.pointOf(14, QStringLiteral("O")).toPoint();
  QTest::mousePress(&chart, Qt::LeftButton, {}, at);
  ASSERT_TRUE(teeth.wait(test::safetyNetMs(2000)));
  EXPECT_EQ(teeth.takeFirst(), QVariantList{14});
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, at);
  QTest::mousePress(&chart, Qt::LeftButton, {}, at);
  EXPECT_TRUE(chart.holdPending());
  QMouseEvent drag(QEvent::MouseMove, QPointF(at + QPoint(20, 0)), chart.mapToGlobal(QPointF(at + QPoint(20, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&chart, &drag);
  // The drag let go of the hold while the button is still down: nothing opens later.
  EXPECT_FALSE(chart.holdPending());
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, at);
  EXPECT_TRUE(surfaces.isEmpty());
  EXPECT_TRUE(teeth.isEmpty());

  // Each tooth describes itself, with what its drawing shows.
  ArchPaintInput input;
  input.findingsByTooth = findingsByTooth({finding(36, "O", "CARIES", "PLANNED", 1)});
  chart.setInput(input);
  EXPECT_EQ(chart.describeAt(chart.pointOf(36, QStringLiteral("B"))),
            QStringLiteral("Tooth 36, Lower left first molar. Caries, Occlusal, Planned"));
  EXPECT_EQ(chart.describeAt(QPointF(0, 0)), QString());
}

}  // namespace
}  // namespace qiv
