// The patient consult of a film's findings: the screen scale that keeps the
// boxes' outlines the same on screen at any zoom, the report made from the
// findings with the catalogue's labels, the one- and two-column layouts at
// the window's 840 px mark, the film without a decodable picture, the boxes
// baked into the film's pixels for the PDF, and how the page looks.

#include "presentation/features/radiology/consult/radiograph_consult_page.h"

#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <cmath>
#include <limits>

namespace qiv::test {
namespace {

// Checks the consult page from plain inputs, with no store or fixture: findings, the film's bytes
// and its pixel size go into the constructor, and the tests read back the report's labels, the
// film pane and the baked picture. The grey PNG made here is one flat colour, so a pixel that
// differs after baking was painted by the page. Labels are found by object name, and tests that
// compare wording set the English look before building the page, since the look is shared between
// tests.
QByteArray consultGreyPng(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A finding without a box still counts in the report; it just has nothing to outline on the film.
AiFinding consultFinding(int tooth, const char* condition, std::optional<AiBox> box,
                         std::optional<QString> severity = {}) {
  AiFinding f;
  f.tooth = tooth;
  f.condition = QString::fromLatin1(condition);
  f.box = box;
  f.severity = std::move(severity);
  return f;
}

// The box holds left, top, width and height as fractions of the film: on 400 x 300 it covers x 40
// to 120 and y 150 to 210. It is the only box in the list, so the rest of a baked film must stay
// as it was. The summary counts these three as two areas to discuss and one existing item.
const QList<AiFinding> kConsultFindings{
    consultFinding(36, "CARIES", AiBox{0.1, 0.5, 0.2, 0.2}, QStringLiteral("moderate")),
    consultFinding(46, "COMPOSITE", std::nullopt), consultFinding(16, "PERIAPICAL", std::nullopt)};

QString consultLabelText(QWidget* page, const char* name) {
  auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

TEST(RadiographConsultPage, TheScreenScaleFollowsTheFitAndTheZoom) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    QSizeF image, pane;
    double zoom, scale;
  };
  // The fit is the smaller of the two side ratios, capped at 1: for 1600 x 1200 in 800 x 280 that
  // is min(0.5, 0.233), times the zoom. A zoom of zero, below zero or NaN counts as 1. A size that
  // is zero or not finite gives no ratio, so the fit counts as 1 and the zoom alone is returned.
  const Case cases[] = {
      {{1600, 1200}, {800, 280}, 2, 280.0 / 1200 * 2},
      {{1600, 1200}, {800, 280}, 6, 280.0 / 1200 * 6},
      {{200, 100}, {800, 280}, 1, 1},  // never enlarged
      {{1600, 1200}, {800, 280}, 0, 280.0 / 1200},
      {{1600, 1200}, {800, 280}, -3, 280.0 / 1200},
      {{1600, 1200}, {800, 280}, nan, 280.0 / 1200},
      {{0, 1200}, {800, 280}, 2, 2},
      {{1600, 1200}, {0, 280}, 2, 2},
      {{1600, 1200}, {inf, 280}, 3, 3},
      {{1600, 1200}, {800, nan}, 3, 3},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(consultScreenScale(c.image, c.pane, c.zoom), c.scale, 1e-12)
        << c.image.width() << "x" << c.image.height() << " in " << c.pane.width() << "x" << c.pane.height() << " at "
        << c.zoom;
  EXPECT_NEAR(consultScreenScale({1600, 1200}, {800, 280}, 2), 0.467, 0.001);
}

TEST(RadiographConsultPage, TheReportReadsTheFindingsAndTheLayoutFollowsTheWindow) {
  applyLook(nullptr, false, false);
  RadiographConsultPage page(QStringLiteral("p1"), kConsultFindings, consultGreyPng(400, 300), QSize(400, 300), {});
  // The inputs keep the order of the findings, which the index checks below rely on.
  const QList<ConsultFindingInput> inputs = page.inputs(false);
  ASSERT_EQ(inputs.size(), 3);
  EXPECT_EQ(inputs[0].label, QStringLiteral("Caries"));
  EXPECT_EQ(inputs[0].severity, QStringLiteral("moderate"));
  EXPECT_NE(page.inputs(true)[0].label, inputs[0].label) << "the Persian label";
  EXPECT_TRUE(page.hasBoxes());
  EXPECT_TRUE(page.filmPane()->drawsBoxes());

  // One pixel under the mark, so this resize and the one to 840 pin the switch from both sides.
  // The film pane has a fixed height of 280 in one column and grows in two.
  page.resize(839, 700);
  page.show();
  settleEvents();
  EXPECT_EQ(consultLabelText(&page, "consult:summary"),
            u"On your image we found 2 areas to discuss and noted 1 existing item.");
  EXPECT_FALSE(page.twoColumns());
  EXPECT_EQ(page.filmPane()->height(), 280);
  page.resize(840, 700);
  settleEvents();
  // Two of five shares of 840 is 336; the check beneath allows 8 pixels either way for spacing.
  EXPECT_TRUE(page.twoColumns());
  EXPECT_GT(page.filmPane()->height(), 280);
  // The film takes two shares of the width beside the report's three.
  EXPECT_NEAR(page.filmPane()->width(), 840 * 2 / 5.0, 8);

  // Zooming keeps the boxes' outlines the same on screen.
  const double before = page.filmPane()->screenScale();
  // The pane starts at zoom 1, so zoom 3 must give exactly three times the first scale. A request
  // of 10 is then held at the maximum rather than refused.
  page.filmPane()->setZoom(3);
  EXPECT_NEAR(page.filmPane()->screenScale(), 3 * before, 1e-9);
  page.filmPane()->setZoom(10);
  EXPECT_DOUBLE_EQ(page.filmPane()->zoom(), ConsultFilmPane::kMaxZoom);
}

TEST(RadiographConsultPage, WithoutADecodableFilmTheReportIsWholeAndNothingIsBaked) {
  applyLook(nullptr, false, false);
  // No findings, no bytes and no size: the summary has its own sentence for this, the two sections
  // are not created at all, and there is nothing to bake.
  RadiographConsultPage none(QStringLiteral("p1"), {}, std::nullopt, std::nullopt, {});
  none.resize(1000, 700);
  none.show();
  settleEvents();
  EXPECT_FALSE(none.filmPane()->hasImage());
  EXPECT_EQ(consultLabelText(&none, "consult:summary"), u"No notable findings were detected on this image.");
  EXPECT_EQ(none.findChild<QLabel*>(QStringLiteral("consult:attention")), nullptr);
  EXPECT_EQ(none.findChild<QLabel*>(QStringLiteral("consult:existing")), nullptr);
  EXPECT_FALSE(none.bakedImage().has_value());

  // Findings without boxes, or a film of no known size: the film as it came.
  const QByteArray png = consultGreyPng(200, 100);
  // The result is compared byte for byte, so the picture must be handed back as it was given, not
  // decoded and encoded again.
  RadiographConsultPage unboxed(QStringLiteral("p1"), {consultFinding(46, "CROWN", std::nullopt)}, png, QSize(200, 100),
                                {});
  EXPECT_FALSE(unboxed.hasBoxes());
  EXPECT_EQ(unboxed.bakedImage(), png);
  // The findings include a box here, but without the film's size it is not drawn, on screen or in
  // the baked picture.
  RadiographConsultPage unsized(QStringLiteral("p1"), kConsultFindings, png, std::nullopt, {});
  EXPECT_FALSE(unsized.filmPane()->drawsBoxes());
  EXPECT_EQ(unsized.bakedImage(), png);
  // Box and size are both present, yet bytes that don't decode cannot be painted on and come back
  // unchanged.
  RadiographConsultPage broken(QStringLiteral("p1"), kConsultFindings, QByteArray("not a picture"), QSize(200, 100),
                               {});
  EXPECT_EQ(broken.bakedImage(), QByteArray("not a picture"));
}

TEST(RadiographConsultPage, TheBoxesAreBakedIntoTheFilmWhereTheyLie) {
  applyLook(nullptr, false, false);
  const QByteArray png = consultGreyPng(400, 300);
  RadiographConsultPage page(QStringLiteral("p1"), kConsultFindings, png, QSize(400, 300), {});
  const std::optional<QByteArray> baked = page.bakedImage();
  ASSERT_TRUE(baked);
  const QImage out = QImage::fromData(*baked);
  ASSERT_EQ(out.size(), QSize(400, 300));
  const QColor grey(90, 90, 90);
  // Inside the box (x 40-120, y 150-210) the tint and outline; far from it the film.
  int changed = 0;
  // The box covers 80 x 60 = 4800 pixels and more than 2400 must differ. A one-pixel outline alone
  // would change only 276, so the count proves the tint.
  for (int y = 150; y < 210; ++y)
    for (int x = 40; x < 120; ++x)
      if (out.pixelColor(x, y).rgb() != grey.rgb()) ++changed;
  EXPECT_GT(changed, 80 * 60 / 2);
  // Exact equality is fair here because PNG is lossless; these points lie well outside the box.
  for (const QPoint far : {QPoint(300, 50), QPoint(390, 290), QPoint(250, 250), QPoint(5, 5)})
    EXPECT_EQ(out.pixelColor(far).rgb(), grey.rgb()) << far.x() << "," << far.y();
}

TEST(RadiographConsultPage, LooksInEveryLanguageAndTheme) {
  applyLook(nullptr, false, false);
  RadiographConsultPage page(QStringLiteral("p1"), kConsultFindings, consultGreyPng(800, 500), QSize(800, 500), {});
  page.resize(1280, 800);
  page.show();
  settleEvents();
  // The first function sets the look, the second lists the texts that must show in that language.
  // At 1280 pixels wide the page is in its two-column layout.
  shootAndCheckEveryLook(
      QStringLiteral("radiograph_consult"), QStringLiteral("page"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("توضیح برای بیمار"), QStringLiteral("نیازمند بررسی"),
                                QStringLiteral("موارد موجود"), QStringLiteral("پوسیدگی دندان"),
                                QStringLiteral("توصیه‌شده")}
                  : QStringList{QStringLiteral("Patient consult"),
                                QStringLiteral("Needs attention"),
                                QStringLiteral("Existing & noted"),
                                QStringLiteral("Tooth 36 · Tooth decay (cavity)"),
                                QStringLiteral("Recommended: Treated early"),
                                QStringLiteral("AI-assisted summary")};
      });
}

}  // namespace
}  // namespace qiv::test
