/*
 * Checks the arithmetic behind viewing and measuring a picture: turning and mirroring points,
 * storing annotations as JSON, and turning pixel distances into labelled lengths. Points are
 * fractions of the picture's width and height, so tests that measure pass the pixel size
 * separately. Annotations are tested in both directions, with damaged input dropped item by item
 * and written items read back equal. Calibrations supply the millimetres per pixel that the labels
 * use, and without one a length stays in pixels.
 */
#include "core/imaging/image_geometry.h"
#include "core/imaging/image_annotations.h"
#include "core/imaging/pixel_calibration.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(ViewGeometryTest, EveryTurnAndMirrorRoundTrips) {
  const NPoint points[] = {{0, 0}, {1, 0}, {0.25, 0.75}, {0.9, 0.1}};
  for (int turn = 0; turn < 4; ++turn) {
    for (int flips = 0; flips < 4; ++flips) {
      // The two low bits of flips switch the two mirrors separately, so 0 to 3 covers neither,
      // one, the other and both.
      const ViewGeometry g{ImageRotation(turn), bool(flips & 1), bool(flips & 2)};
      for (const NPoint& p : points) {
        const NPoint back = g.toSource(g.toView(p));
        // Compared with a tolerance because subtracting from 1 twice is not exact: 1 - 0.9 is
        // slightly less than 0.1 in a double.
        EXPECT_NEAR(back.x, p.x, 1e-12) << turn << flips;
        EXPECT_NEAR(back.y, p.y, 1e-12) << turn << flips;
      }
    }
  }
  // A quarter turn clockwise: the film's top-left is the view's top-right.
  EXPECT_EQ((ViewGeometry{ImageRotation::r90, false, false}.toView({0, 0})), (NPoint{1, 0}));
  // Three quarter turns clockwise equal one counter-clockwise, which takes the top-left corner to
  // the bottom-left.
  EXPECT_EQ((ViewGeometry{ImageRotation::r270, false, false}.toView({0, 0})), (NPoint{0, 1}));
  // The first flag mirrors left to right: x becomes 1 - 0.2 = 0.8 and y is kept.
  EXPECT_EQ((ViewGeometry{ImageRotation::r0, true, false}.toView({0.2, 0.3})), (NPoint{0.8, 0.3}));
  for (int turn = 0; turn < 4; ++turn) {
    const auto size = ViewGeometry{ImageRotation(turn), false, false}.viewSize(1200, 800);
    // Odd turns swap the sides, so 1200 x 800 is shown as 800 x 1200.
    EXPECT_EQ(size, turn % 2 ? std::pair(800, 1200) : std::pair(1200, 800));
  }
  // After a half turn the opposite corner becomes the top-left one: x = 1 - 0.1 - 0.3 = 0.6 and y
  // = 1 - 0.2 - 0.4 = 0.4. Width and height stay positive.
  const NRect r = ViewGeometry{ImageRotation::r180, false, false}.rectToView({0.1, 0.2, 0.3, 0.4});
  EXPECT_NEAR(r.x, 0.6, 1e-12);
  EXPECT_NEAR(r.y, 0.4, 1e-12);
  EXPECT_NEAR(r.width, 0.3, 1e-12);
  EXPECT_NEAR(r.height, 0.4, 1e-12);
  // A quarter turn and a mirror give different results depending on which comes first, so going
  // back has to undo them in reverse order. This combination would show a mix-up.
  const NRect back = ViewGeometry{ImageRotation::r90, true, false}.rectToSource(
      ViewGeometry{ImageRotation::r90, true, false}.rectToView({0.1, 0.2, 0.3, 0.4}));
  EXPECT_NEAR(back.x, 0.1, 1e-12);
  EXPECT_NEAR(back.height, 0.4, 1e-12);
}

TEST(ImageAnnotationsTest, DecodesWhatItCanAndLeavesOutTheRest) {
  // One bad item does not cost its neighbours: the unknown kind "circle" is dropped while "a" and
  // "c" stay. Kinds are case-sensitive, coordinates must be numbers and not strings, and an id may
  // not be empty. A note needs its text key, though the text itself may be empty. The "v" key may
  // be missing, as item "g" shows.
  const struct {
    const char* text;
    QStringList ids;
  } cases[] = {
      {"   ", {}},
      {"[1,2]", {}},
      {"not json", {}},
      {R"({"v":1,"items":{}})", {}},
      {R"({"v":1,"items":[{"id":"a","kind":"length","a":{"x":0.1,"y":0.2},"b":{"x":0.3,"y":0.4}},)"
       R"({"id":"b","kind":"circle","at":{"x":0,"y":0}},)"
       R"({"id":"c","kind":"text","at":{"x":2,"y":0.5},"text":""}]})",
       {QStringLiteral("a"), QStringLiteral("c")}},
      {R"({"items":[{"id":"d","kind":"length","a":{"x":"0.5","y":0.2},"b":{"x":0.3,"y":0.4}}]})", {}},
      {R"({"items":[{"id":"","kind":"arrow","from":{"x":0,"y":0},"to":{"x":1,"y":1}}]})", {}},
      {R"({"items":[{"id":"e","kind":"Arrow","from":{"x":0,"y":0},"to":{"x":1,"y":1}}]})", {}},
      {R"({"items":[{"id":"f","kind":"text","at":{"x":0,"y":0}}]})", {}},
      {R"({"items":[{"id":"g","kind":"angle","a":{"x":0,"y":0},"v":{"x":1,"y":1},"c":{"x":1,"y":0}}]})",
       {QStringLiteral("g")}},
  };
  for (const auto& c : cases) {
    QStringList ids;
    for (const auto& a : decodeAnnotations(QString::fromUtf8(c.text))) ids.append(a.id);
    EXPECT_EQ(ids, c.ids) << c.text;
  }
  // An integer coordinate reads as a double, unclamped.
  const auto kept =
      decodeAnnotations(QStringLiteral(R"({"items":[{"id":"c","kind":"text","at":{"x":2,"y":0.5},"text":"x"}]})"));
  ASSERT_EQ(kept.size(), 1);
  // Points outside 0 to 1 are kept as stored, so code that draws or measures must cope with them.
  EXPECT_EQ(kept[0].points[0], (NPoint{2.0, 0.5}));
  EXPECT_EQ(decodeAnnotations(std::nullopt), QList<ImageAnnotation>());
  // A text far larger than any the app writes is not read.
  QString huge = QStringLiteral(R"({"items":[)");
  while (huge.size() < (1 << 20) + 10)
    huge += QStringLiteral(R"({"id":"x","kind":"text","at":{"x":0,"y":0},"text":"t"},)");
  EXPECT_TRUE(decodeAnnotations(huge + QStringLiteral("]}")).isEmpty());
}

TEST(ImageAnnotationsTest, EncodesInTheStoredForm) {
  // An empty list is stored as no text at all, not as a document with no items.
  EXPECT_EQ(encodeAnnotations({}), std::nullopt);
  // Compared as exact text, so key order counts, whole numbers keep their ".0", and an arrow
  // without a label gets no key for it.
  const auto arrow = encodeAnnotations({ImageAnnotation::arrow(QStringLiteral("a1"), {0, 0}, {0.5, 1})});
  EXPECT_EQ(arrow,
            QStringLiteral(
                R"({"v":1,"items":[{"id":"a1","kind":"arrow","from":{"x":0.0,"y":0.0},"to":{"x":0.5,"y":1.0}}]})"));
  // Covers the four kinds, including a note with empty text. Its text key has to be written all
  // the same, because the reader drops a note without one.
  const QList<ImageAnnotation> all = {
      ImageAnnotation::length(QStringLiteral("l"), {0.1, 0.2}, {0.3, 0.4}),
      ImageAnnotation::angle(QStringLiteral("g"), {0, 0}, {0.5, 0.5}, {1, 0}),
      ImageAnnotation::arrow(QStringLiteral("r"), {0, 0}, {1, 1}, QStringLiteral("caries")),
      ImageAnnotation::note(QStringLiteral("t"), {0.5, 0.5}, QString())};
  EXPECT_EQ(decodeAnnotations(encodeAnnotations(all)), all);
  // No more than the reader takes is ever written.
  QList<ImageAnnotation> many;
  for (int i = 0; i < kMaxAnnotations + 5; ++i)
    many.append(ImageAnnotation::note(QString::number(i), {0, 0}, QStringLiteral("n")));
  EXPECT_EQ(decodeAnnotations(encodeAnnotations(many)).size(), kMaxAnnotations);
  // movePoint returns a changed copy and leaves the list's item alone. The index is handled by
  // kind: a note has a single point, which moves even for index 5, while an angle with index 7
  // comes back unchanged.
  EXPECT_EQ(all[0].movePoint(1, {0.9, 0.9}).points[1], (NPoint{0.9, 0.9}));
  EXPECT_EQ(all[3].movePoint(5, {0.1, 0.1}).points[0], (NPoint{0.1, 0.1}));
  EXPECT_EQ(all[1].movePoint(7, {0.1, 0.1}), all[1]);
}

TEST(ImageAnnotationsTest, LengthsAnglesAndTheirLabels) {
  // On a film 2000 wide and 1000 tall, a diagonal across half of each.
  const auto diagonal = ImageAnnotation::length(QStringLiteral("l"), {0, 0}, {0.3, 0.4});
  // Each fraction is scaled by its own side before measuring: 0.3 * 2000 = 600 and 0.4 * 1000 =
  // 400, which gives about 721.1 pixels. Measuring the fractions first would ignore the film's
  // shape.
  EXPECT_DOUBLE_EQ(diagonal.lengthPx(2000, 1000), std::sqrt(600.0 * 600 + 400.0 * 400));
  // The second point is the vertex. Here the arms go right and up from the centre, which makes 90
  // degrees.
  EXPECT_NEAR(angleDegrees({1, 0.5}, {0.5, 0.5}, {0.5, 0}, 100, 100), 90.0, 1e-9);
  EXPECT_NEAR(angleDegrees({1, 0.5}, {0.5, 0.5}, {0, 0.5}, 100, 100), 180.0, 1e-9);
  EXPECT_NEAR(angleDegrees({1, 0.5}, {0.5, 0.5}, {1, 0.5}, 100, 100), 0.0, 1e-9);
  // An arm of no length has no direction, so the angle is exactly 0 and not NaN.
  EXPECT_EQ(angleDegrees({0.5, 0.5}, {0.5, 0.5}, {1, 0.5}, 100, 100), 0.0);

  // 10 mm across 100 pixels is 0.1 mm per pixel. The line below spans 0.1 of 1000 pixels, so 100
  // pixels, and reads 10.0 mm.
  const auto calibrated = PixelCalibration::fromReference(10, 100);
  EXPECT_EQ(
      annotationLabel(ImageAnnotation::length(QStringLiteral("l"), {0, 0}, {0.1, 0}), calibrated, false, 1000, 1000),
      QStringLiteral("10.0 mm"));
  EXPECT_EQ(
      annotationLabel(ImageAnnotation::length(QStringLiteral("l"), {0, 0}, {0.1, 0}), calibrated, true, 1000, 1000),
      QStringLiteral("۱۰٫۰ میلی‌متر"));
  // An arrow without a label gives an empty text, which is distinct from the nullopt for a length
  // that cannot be measured.
  EXPECT_EQ(annotationLabel(ImageAnnotation::arrow(QStringLiteral("a"), {0, 0}, {1, 1}), calibrated, false, 10, 10),
            QString());
  // A point far off the film gives no label rather than an overflow.
  EXPECT_EQ(annotationLabel(ImageAnnotation::length(QStringLiteral("l"), {0, 0}, {1e308, 1e308}), calibrated, false,
                            10000, 10000),
            std::nullopt);
}

TEST(PixelCalibrationTest, FormatsAndConstructors) {
  const PixelCalibration tenth{0.1, CalibrationSource::manual};
  // Lengths under 100 mm get one decimal and 150 mm gets none. That choice comes before rounding:
  // 999.6 pixels are 99.96 mm, which still counts as under 100 and so reads "100.0 mm". Without a
  // spacing the pixels are rounded whole, 123.5 to 124.
  const struct {
    PixelCalibration calibration;
    bool fa;
    double px;
    const char* text;
  } lengths[] = {{tenth, false, 123.4, "12.3 mm"},
                 {tenth, false, 1500, "150 mm"},
                 {{}, false, 123.5, "124 px"},
                 {tenth, false, 999.6, "100.0 mm"},
                 {tenth, true, 123.4, "۱۲٫۳ میلی‌متر"},
                 {{}, true, 40, "۴۰ پیکسل"},
                 {tenth, false, 75, "7.5 mm"}};
  for (const auto& c : lengths) EXPECT_EQ(formatLength(c.calibration, c.fa, c.px), QString::fromUtf8(c.text)) << c.text;
  EXPECT_EQ(formatAngle(false, 90), QStringLiteral("90.0°"));
  // 45.25 is exact in binary, so this settles that a half rounds up to 45.3 and not to the even
  // 45.2.
  EXPECT_EQ(formatAngle(true, 45.25), QStringLiteral("۴۵٫۳°"));

  // The two numbers may be parted by a backslash, a slash or a comma with a space. Zero, negative
  // and unreadable spacings are refused.
  const struct {
    std::optional<QString> text;
    std::optional<double> spacing;
  } dicom[] = {{QStringLiteral("0.1\\0.1"), 0.1},     {QStringLiteral("0\\0"), std::nullopt},
               {QStringLiteral("abc"), std::nullopt}, {QString(), std::nullopt},
               {QStringLiteral("0.08/0.08"), 0.08},   {QStringLiteral("0.08, 0.08"), 0.08},
               {std::nullopt, std::nullopt},          {QStringLiteral("-1\\1"), std::nullopt}};
  for (const auto& c : dicom) {
    const auto calibration = PixelCalibration::fromDicomPixelSpacing(c.text);
    // A refused text may give no calibration or one without a spacing; both compare equal to
    // nullopt here.
    EXPECT_EQ(calibration ? calibration->pixelSpacingMm : std::nullopt, c.spacing)
        << c.text.value_or(QStringLiteral("null")).toStdString();
    if (calibration) EXPECT_EQ(calibration->source, CalibrationSource::dicom);
  }
  EXPECT_EQ(PixelCalibration::stored(0.05, QStringLiteral("sensor")),
            (PixelCalibration{0.05, CalibrationSource::sensor}));
  // A stored pair is taken whole or not at all: an unknown source name, a negative spacing, or the
  // source "none" next to a good spacing each give none().
  EXPECT_EQ(PixelCalibration::stored(0.05, QStringLiteral("laser")), PixelCalibration::none());
  EXPECT_EQ(PixelCalibration::stored(-1, QStringLiteral("manual")), PixelCalibration::none());
  EXPECT_EQ(PixelCalibration::stored(0.05, QStringLiteral("none")), PixelCalibration::none());
  // Microns become millimetres: 19 / 1000 = 0.019.
  EXPECT_EQ(PixelCalibration::fromPixelPitchMicrons(19), (PixelCalibration{0.019, CalibrationSource::sensor}));
  EXPECT_EQ(PixelCalibration::fromPixelPitchMicrons(0), PixelCalibration::none());
  // NaN needs its own case because comparisons with it are false, so a test such as "zero or less"
  // would let it through.
  EXPECT_EQ(PixelCalibration::fromReference(10, std::nan("")), PixelCalibration::none());
  EXPECT_EQ(PixelCalibration::none().toString(), QStringLiteral("PixelCalibration(null mm/px, none)"));
}

}  // namespace
}  // namespace qiv
