// The viewer's small rules as tables: the shortest drawn line, which
// geometry a frame was rendered with, decimals typed any way, the teeth as
// edited, the tone sliders' log scale, the window readout, the calibration
// sentence and the compare page's partner.

#include "presentation/features/radiology/viewer/adjustment_panel.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/radiograph_compare_page.h"
#include "presentation/features/radiology/viewer/viewer_dialogs.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QSlider>
#include <limits>

namespace qiv {
namespace {

// A scale that is zero, negative, NaN or infinite falls back to 4. Both usable scales give 6
// divided by the scale, 6 / 2 = 3 and 6 / 0.5 = 12, so a smaller scale asks for a longer drag.
TEST(ViewerRulesTest, MinimumDragAndTheGeometryOfTheShownFrame) {
  for (const auto& [scale, pixels] :
       {std::pair{0.0, 4.0}, std::pair{-3.0, 4.0}, std::pair{std::numeric_limits<double>::quiet_NaN(), 4.0},
        std::pair{std::numeric_limits<double>::infinity(), 4.0}, std::pair{2.0, 3.0}, std::pair{0.5, 12.0}})
    EXPECT_DOUBLE_EQ(minDragPixels(scale), pixels) << scale;

  const ViewGeometry r0{}, r90{ImageRotation::r90, false, false};
  ImageAdjustments turned;
  turned.rotation = ImageRotation::r90;
  turned.flipH = true;
  struct Case {
    ViewGeometry current;
    int fw, fh;
    std::optional<ViewGeometry> previous;
    std::optional<ImageAdjustments> rendered;
    std::optional<ViewGeometry> expected;
  };
  // The source is 300 by 200 in every case, so a 200 by 300 frame fits a quarter turn and a 300 by
  // 200 frame does not. With neither adjustments nor an earlier geometry to explain a frame that
  // does not fit, the answer is none.
  const Case cases[] = {
      // The adjustments the frame was rendered with win.
      {r0, 300, 200, std::nullopt, turned, ViewGeometry{ImageRotation::r90, true, false}},
      {r90, 200, 300, std::nullopt, std::nullopt, r90},
      // Rotated, the new frame not here yet: the old frame keeps the old geometry.
      {r90, 300, 200, r0, std::nullopt, r0},
      {r90, 300, 200, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pairFrameGeometry(c.current, c.fw, c.fh, c.previous, c.rendered, 300, 200), c.expected);
}

TEST(ViewerRulesTest, DecimalsTypedAnyWay) {
  // Commas, the Persian and Arabic separators and a slash all stand for the point, and blanks
  // between digits are dropped. One side of the point may be empty, but not both. A second point,
  // a sign, an exponent or a unit rejects the whole text; it is not cut down to the part that
  // reads as a number.
  const std::pair<QString, std::optional<double>> cases[] = {
      {QStringLiteral("10,5"), 10.5},
      {QStringLiteral("۱۰٫۵"), 10.5},
      {QStringLiteral("10/5"), 10.5},
      {QStringLiteral("1 0 . 5"), 10.5},
      {QStringLiteral(".5"), 0.5},
      {QStringLiteral("5."), 5},
      {QStringLiteral("١٠،٥"), 10.5},
      {QStringLiteral("1.2.3"), std::nullopt},
      {QStringLiteral("-5"), std::nullopt},
      {QStringLiteral("1e3"), std::nullopt},
      {QStringLiteral("10 mm"), std::nullopt},
      {QStringLiteral("."), std::nullopt},
      {QStringLiteral("  "), std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseDecimalInput(text), value) << text.toStdString();
}

TEST(ViewerRulesTest, TeethAsTheTagsDialogShowsThem) {
  struct Case {
    std::optional<QString> stored;
    bool fa;
    ToothNumberingSystem numbering;
    QString shown;
  };
  // Stored teeth are FDI numbers parted by commas, semicolons or blanks, and repeats are dropped.
  // Universal numbering turns 18 into 1 and 55 into A. A number that is no tooth, such as 99,
  // stays in the text, so opening the dialog does not lose it.
  const Case cases[] = {
      {QStringLiteral("11, 11;12"), false, ToothNumberingSystem::fdi, QStringLiteral("11, 12")},
      {QStringLiteral("11 12"), true, ToothNumberingSystem::fdi, QStringLiteral("۱۱، ۱۲")},
      {QStringLiteral("11, 99"), false, ToothNumberingSystem::fdi, QStringLiteral("11, 99")},
      {QStringLiteral("18,55"), false, ToothNumberingSystem::universal, QStringLiteral("1, A")},
      {std::nullopt, false, ToothNumberingSystem::fdi, QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(teethForEditing(c.stored, c.fa, c.numbering), c.shown) << c.stored.value_or(QString()).toStdString();
}

TEST(ViewerRulesTest, ToneSlidersRunThroughLnAndExp) {
  // On a log scale the neutral 1 sits halfway between 0.25 and 4, being four times the one and a
  // quarter of the other. Between 0.3 and 3 it sits at ln(1 / 0.3) / ln(3 / 0.3) = 1.204 / 2.303,
  // about 0.52.
  ToneSlider contrast({0.25, 4, 1, true, {}, {}});
  EXPECT_EQ(contrast.positionFor(1), ToneSlider::kSteps / 2);
  EXPECT_NEAR(contrast.valueAt(ToneSlider::kSteps), 4, 1e-9);
  ToneSlider gamma({0.3, 3, 1, true, {}, {}});
  EXPECT_NEAR(double(gamma.positionFor(1)) / ToneSlider::kSteps, 0.52, 0.01);
  // Starts away from 0, so the check after the reset can pass only if the callback delivered the
  // neutral value.
  double changed = -1;
  ToneSlider brightness(
      {-1, 1, 0, false, [](double v) { return QString::number(v, 'f', 2); }, [&changed](double v) { changed = v; }});
  brightness.setValue(0.0004);
  EXPECT_FALSE(brightness.resetButton()->isEnabled()) << "below 0.001 from neutral";
  brightness.setValue(0.2);
  EXPECT_TRUE(brightness.resetButton()->isEnabled());
  brightness.resetButton()->click();
  EXPECT_EQ(changed, 0);
  brightness.slider()->setValue(ToneSlider::kSteps);
  EXPECT_DOUBLE_EQ(changed, 1);
}

TEST(ViewerRulesTest, WindowReadoutCalibrationAndNumbers) {
  // The width is 3001 - 1000 = 2001, and the midpoint 2000.5 is shown as 2,000.
  EXPECT_EQ(windowReadoutText(1000, 3001, false), QStringLiteral("Level 2,000 · Width 2,001"));
  EXPECT_EQ(windowReadoutText(1000, 3001, true), QStringLiteral("سطح ۲٬۰۰۰، پهنا ۲٬۰۰۱"));
  EXPECT_EQ(localNumber(QStringLiteral("1.35×"), true), QStringLiteral("۱٫۳۵×"));
  EXPECT_EQ(localNumber(QStringLiteral("+0.20"), true), QStringLiteral("+۰٫۲۰"));
  // The spacing is in millimetres: 0.0185 * 1000 = 18.5 µm.
  const PixelCalibration sensor{0.0185, CalibrationSource::sensor};
  EXPECT_EQ(calibrationText(false, sensor), QStringLiteral("Calibrated from the sensor setting · 18.5 µm per pixel"));
  EXPECT_EQ(
      calibrationText(true, sensor),
      QStringLiteral("کالیبره‌شده از تنظیم سنسور، ۱۸٫۵ میکرومتر بر پیکسل"));
  // Without a spacing the sentence names the source alone and leaves the size out.
  EXPECT_EQ(calibrationText(false, {std::nullopt, CalibrationSource::manual}),
            QStringLiteral("Calibrated on this image"));
  EXPECT_EQ(calibrationText(false, {}), QStringLiteral("Not calibrated — lengths are in pixels."));
  EXPECT_EQ(calibrationText(false, {0.1, CalibrationSource::dicom}),
            QStringLiteral("Calibrated from the DICOM header · 100.0 µm per pixel"));
}

// Empty teeth become no value, not an empty string. The day falls in May 2024 at 10:00; a test
// that needs another month or hour overwrites captureDate.
Radiograph filmOf(QString id, RadiographType type, QString teeth, int day) {
  Radiograph f;
  f.id = std::move(id);
  f.type = type;
  f.toothNumbers = teeth.isEmpty() ? std::nullopt : std::optional(teeth);
  f.captureDate = DateTime::utc(2024, 5, day, 10, 0);
  return f;
}

TEST(ViewerRulesTest, TheComparePartnerIsTheOlderFilmOfTheSameTeethAndType) {
  const Radiograph anchor = filmOf(QStringLiteral("anchor"), RadiographType::periapical, QStringLiteral("11, 12"), 1);
  Radiograph older = filmOf(QStringLiteral("older-pa-12"), RadiographType::periapical, QStringLiteral("12"), 1);
  older.captureDate = DateTime::utc(2024, 4, 20, 10, 0);
  const Radiograph newer = filmOf(QStringLiteral("newer-pa-12"), RadiographType::periapical, QStringLiteral("12"), 20);
  Radiograph bitewing = filmOf(QStringLiteral("older-bw-11"), RadiographType::bitewing, QStringLiteral("11"), 1);
  bitewing.captureDate = DateTime::utc(2024, 3, 1, 10, 0);
  const Radiograph other = filmOf(QStringLiteral("pa-36"), RadiographType::periapical, QStringLiteral("36"), 1);
  Radiograph sameDay = older;
  sameDay.id = QStringLiteral("same-day-pa-12");
  sameDay.captureDate = DateTime::utc(2024, 5, 1, 8, 0);  // earlier that day: older
  // The anchor is in its own list and the candidates stand weakest first, so taking the first
  // entry would give the wrong film.
  QList<Radiograph> films{anchor, other, bitewing, newer, older};
  // Ranking, by taking the winner away each time.
  for (const QString& next : {QStringLiteral("older-pa-12"), QStringLiteral("newer-pa-12"),
                              QStringLiteral("older-bw-11"), QStringLiteral("pa-36")}) {
    // The newer periapical beats the older bitewing, so the type counts before the age. The
    // bitewing, older and sharing tooth 11, still beats pa-36, which has the right type but no
    // tooth in common.
    const auto partner = defaultComparePartner(anchor, films);
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->id, next);
    films.removeIf([&](const Radiograph& f) { return f.id == next; });
  }
  // Only the anchor is left, and a film is no partner for itself.
  EXPECT_FALSE(defaultComparePartner(anchor, films));
  // A film at the anchor's very instant counts as not older.
  Radiograph twin = newer;
  // The twin keeps tooth 12 and the type, so only its time sets it apart from the film taken two
  // hours before the anchor. It also stands earlier in the list, so list order cannot explain the
  // result.
  twin.id = QStringLiteral("twin");
  twin.captureDate = anchor.captureDate;
  EXPECT_EQ(defaultComparePartner(anchor, {anchor, twin, sameDay})->id, QStringLiteral("same-day-pa-12"));
}

}  // namespace
}  // namespace qiv
