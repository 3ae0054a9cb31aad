// The viewer page driven by events: its layout by window width, the narrow
// layout's panel sheets, the keys,
// the tools a member without the write right is offered, and its saves.

#include "presentation/features/radiology/viewer/adjustment_panel.h"
#include "presentation/features/radiology/viewer/measurements_panel.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "support/qstring_printer.h"
#include "tests/presentation/radiology/viewer/viewer_page_fixture.h"
#include "uikit/components/orvane_button.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/lightbox.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace qiv::test {
namespace {

class ViewerPageTest : public ViewerPageFixture {};

TEST_F(ViewerPageTest, TheSidePanelShowsFrom840PixelsWide) {
  const Radiograph film = storedFilm(gradientDicom());
  for (const auto& [width, wide] : {std::pair{839, false}, std::pair{840, true}, std::pair{1400, true}}) {
    RadiographViewerPage& page = openPage(film, {width, 700});
    EXPECT_EQ(page.wide(), wide) << width;
    EXPECT_EQ(page.menuValues().contains(QStringLiteral("measurements")), !wide) << width;
  }
}

// Narrow, the panels open as glass sheets on the lightbox's black: the adjust
// sheet from the app bar's button, the measurements sheet from the menu, whose
// calibrate control closes the sheet before the calibrate tool is taken.
// Every tool under the film is shown whole on a 1060 px page beside the side
// panel (a 1280 px window beside the rail), in English and Persian: the tools
// wrap onto a second row. Before, they ran on behind a scroll bar and
// "Delete measurement" was cut off.
TEST_F(ViewerPageTest, EveryToolIsShownWholeBesideTheSidePanel) {
  RadiographViewerPage& page = openPage(storedFilm(gradientDicom(900, 600)), {1060, 800});
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().canWrite; }));
  RadiographViewerCubit& c = page.cubit();
  c.setTool(ViewerTool::length);
  c.dragStart({0.2, 0.3});
  c.dragUpdate({0.6, 0.5});
  c.dragEnd(4);
  c.tapAt({0.4, 0.4});  // selected: its label and delete tools show
  ASSERT_TRUE(c.state().selectedId);
  for (bool fa : {false, true}) {
    applyLook(&page, fa, false);
    settleEvents();
    ASSERT_TRUE(page.wide());
    int tools = 0;
    for (auto* button : page.findChildren<OrvaneButton*>()) {
      if (!button->isVisible() || button->text().isEmpty()) continue;
      const QRect whole(button->mapTo(&page, QPoint()), button->size());
      if (whole.top() < page.height() / 2) continue;  // the bar's and the panel's own
      ++tools;
      EXPECT_EQ(button->visibleRegion().boundingRect().size(), button->size())
          << button->text().toStdString() << (fa ? " fa" : " en") << " is cut off";
    }
    EXPECT_GE(tools, 8) << "the strip's tools";
  }
}

// Selecting a measurement shows its tools in the strip without moving the
// film: the strip keeps their room, so the canvas stays where it was and the
// next click lands on the film, not on "Delete measurement".
TEST_F(ViewerPageTest, SelectingAMeasurementLeavesTheFilmWhereItWas) {
  for (const int width : {1060, 700}) {
    RadiographViewerPage& page = openPage(storedFilm(gradientDicom(900, 600)), {width, 800});
    ASSERT_TRUE(waitUntil([&] { return page.cubit().state().canWrite; }));
    RadiographViewerCubit& c = page.cubit();
    c.setTool(ViewerTool::length);
    c.dragStart({0.2, 0.3});
    c.dragUpdate({0.6, 0.5});
    c.dragEnd(4);
    const std::optional<QString> drawn = c.state().selectedId;
    ASSERT_TRUE(drawn);
    c.selectAnnotation(std::nullopt);
    settleEvents();
    ASSERT_FALSE(c.state().selectedId);
    const QRect before(page.canvas()->mapTo(&page, QPoint()), page.canvas()->size());
    c.selectAnnotation(drawn);
    ASSERT_TRUE(c.state().selectedId);
    settleEvents();
    EXPECT_EQ(QRect(page.canvas()->mapTo(&page, QPoint()), page.canvas()->size()), before) << width;
    c.selectAnnotation(std::nullopt);
    settleEvents();
    EXPECT_EQ(QRect(page.canvas()->mapTo(&page, QPoint()), page.canvas()->size()), before) << width;
  }
}

TEST_F(ViewerPageTest, TheMenuShowsItsAmpersandsAsWritten) {
  const Radiograph film = storedFilm(gradientDicom());
  RadiographViewerPage& page = openPage(film, {1280, 800});
  auto* more = page.findChild<QAbstractButton*>(QStringLiteral("viewer-more"));
  ASSERT_TRUE(more);
  more->click();
  QMenu* menu = page.findChild<QMenu*>();
  ASSERT_TRUE(menu);
  bool tags = false;
  for (QAction* action : menu->actions()) {
    // Doubled, "&" is shown as itself; alone, it underlines the next letter.
    EXPECT_FALSE(QString(action->text()).remove(QStringLiteral("&&")).contains(u'&')) << action->text().toStdString();
    tags = tags || action->text() == u"Type, teeth, date && note";
  }
  EXPECT_TRUE(tags);
  menu->close();
}

TEST_F(ViewerPageTest, NarrowThePanelsOpenAsGlassSheets) {
  RadiographViewerPage& page = openPage(storedFilm(gradientDicom()), {700, 800});
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().canWrite; }));
  OrvaneButton* adjust = nullptr;
  for (OrvaneButton* b : page.findChildren<OrvaneButton*>())
    if (b->text() == u"Adjust image") adjust = b;
  ASSERT_TRUE(adjust && adjust->isVisible());
  adjust->click();
  GlassSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = page.findChild<GlassSheet*>();
    return sheet && sheet->isVisible();
  }));
  EXPECT_TRUE(sheet->findChild<AdjustmentPanel*>());
  EXPECT_TRUE(sheet->findChild<Lightbox*>());
  // As tall as the panel asks for the sheet's width, at most the window,
  // nothing of it scrolled out of sight, over the page lightly dimmed.
  EXPECT_EQ(sheet->height(), std::min(page.height(), sheet->heightForWidth(sheet->width())));
  EXPECT_EQ(sheet->bodyScroll()->verticalScrollBar()->maximum(), 0);
  const auto dim = [&page] {
    auto* d = page.findChild<QWidget*>(QStringLiteral("glassSheet:dim"));
    return d && d->isVisible() ? d : nullptr;
  };
  ASSERT_TRUE(dim());
  EXPECT_EQ(dim()->geometry(), page.rect());
  sheet->pop();
  ASSERT_TRUE(waitUntil([&] { return !page.findChild<GlassSheet*>(); }));
  EXPECT_FALSE(dim());

  page.act(QStringLiteral("measurements"));
  ASSERT_TRUE(waitUntil([&] {
    sheet = page.findChild<GlassSheet*>();
    return sheet && sheet->isVisible() && sheet->findChild<MeasurementsPanel*>();
  }));
  // A short panel leaves the film above it in view.
  EXPECT_LT(sheet->height(), page.height() / 2);
  EXPECT_EQ(sheet->geometry().bottom(), page.geometry().bottom());
  EXPECT_TRUE(dim());
  OrvaneButton* calibrate = nullptr;
  for (OrvaneButton* b : sheet->findChildren<OrvaneButton*>())
    if (b->text() == u"Calibrate") calibrate = b;
  ASSERT_TRUE(calibrate);
  calibrate->click();
  ASSERT_TRUE(waitUntil([&] { return !page.findChild<GlassSheet*>(); }));
  EXPECT_EQ(page.cubit().state().tool, ViewerTool::calibrate);
}

// The narrow measurements sheet's calibration line: its mark stands in the
// middle of the text's first line, in English and Persian; the sheet's
// pictures in every look.
TEST_F(ViewerPageTest, TheCalibrationMarkStandsOnItsTextsFirstLine) {
  RadiographViewerPage& page = openPage(storedFilm(gradientDicom()), {700, 800});
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().canWrite; }));
  page.act(QStringLiteral("measurements"));
  GlassSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = page.findChild<GlassSheet*>();
    return sheet && sheet->isVisible() && sheet->findChild<MeasurementsPanel*>();
  }));
  MeasurementsPanel* panel = sheet->findChild<MeasurementsPanel*>();
  QLabel* text = panel->calibrationLine();
  QWidget* mark = nullptr;
  for (QWidget* w : panel->findChildren<QWidget*>())
    if (w->parentWidget() == panel && w != text && w->geometry().top() <= text->geometry().bottom() &&
        w->geometry().bottom() >= text->geometry().top() && w->width() < 40)
      mark = w;
  ASSERT_TRUE(mark);
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    settleEvents();
    // Where the label draws its first line: its block of lines placed in its contents by its alignment.
    const QFontMetrics metrics = text->fontMetrics();
    const QRect block =
        metrics.boundingRect(text->contentsRect(), int(text->alignment()) | Qt::TextWordWrap, text->text());
    const int firstLine = text->y() + block.top() + metrics.height() / 2;
    const int markMiddle = mark->y() + mark->contentsRect().center().y();
    EXPECT_LE(std::abs(markMiddle - firstLine), 1)
        << "the mark's middle " << markMiddle << ", the line's " << firstLine;
  };
  check("en, not calibrated");
  shootEveryLook(QStringLiteral("radiology_viewer"), QStringLiteral("measurements_sheet"), sheet,
                 [&](bool fa, bool dark) {
                   applyLook(sheet, fa, dark);
                   settleEvents();
                   check(fa ? "fa" : "en");
                 });
}

TEST_F(ViewerPageTest, KeysTurnMirrorInvertAndResetAndTheLastEditsAreSaved) {
  RadiographViewerPage& page = openPage(storedFilm(gradientDicom()));
  RadiographViewerCubit& c = page.cubit();
  ASSERT_TRUE(waitUntil([&] { return c.state().canWrite; }));
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::function<bool(const ImageAdjustments&)> holds;
  };
  const std::vector<Case> cases = {
      {Qt::Key_R, Qt::NoModifier, [](const ImageAdjustments& a) { return a.rotation == ImageRotation::r90; }},
      {Qt::Key_R, Qt::ShiftModifier, [](const ImageAdjustments& a) { return a.rotation == ImageRotation::r0; }},
      {Qt::Key_R, Qt::ShiftModifier, [](const ImageAdjustments& a) { return a.rotation == ImageRotation::r270; }},
      {Qt::Key_I, Qt::NoModifier, [](const ImageAdjustments& a) { return a.invert; }},
      {Qt::Key_H, Qt::NoModifier, [](const ImageAdjustments& a) { return a.flipH; }},
      {Qt::Key_V, Qt::NoModifier, [](const ImageAdjustments& a) { return a.flipV; }},
      // Control held: nothing happens.
      {Qt::Key_I, Qt::ControlModifier, [](const ImageAdjustments& a) { return a.invert; }},
      // 0 resets the tone, and only the tone.
      {Qt::Key_0, Qt::NoModifier,
       [](const ImageAdjustments& a) { return !a.invert && a.flipH && a.rotation == ImageRotation::r270; }},
  };
  for (const Case& k : cases) {
    QTest::keyClick(&page, k.key, k.mods);
    EXPECT_TRUE(k.holds(c.state().adjustments)) << QTest::toString(k.key) << " " << int(k.mods);
  }
  page.zoom().setValue(QTransform::fromScale(3, 3));
  QTest::keyClick(&page, Qt::Key_1, Qt::KeypadModifier);
  EXPECT_EQ(page.zoom().zoom(), 3) << "the keypad's 1 is not the reset";
  QTest::keyClick(&page, Qt::Key_1);
  EXPECT_EQ(page.zoom().zoom(), 1);

  advance(RadiographViewerCubit::kSaveDelay);
  ASSERT_TRUE(waitUntil([&] {
    const auto row = storedRow();
    return row && ImageAdjustments::decode(row->imageEdits.value_or(QString())).rotation == ImageRotation::r270;
  }));
  const ImageAdjustments stored = ImageAdjustments::decode(storedRow()->imageEdits.value_or(QString()));
  EXPECT_TRUE(stored.flipH && stored.flipV && !stored.invert);
}

TEST_F(ViewerPageTest, WithoutTheWriteRightOnlyPanIsOfferedAndTheBannerSaysWhy) {
  const Radiograph film = storedFilm(gradientDicom());
  signInAs(UserRole::receptionist);
  RadiographViewerPage& page = openPage(film);
  EXPECT_FALSE(page.cubit().state().canWrite);
  EXPECT_TRUE(page.bannerText().startsWith(QStringLiteral("View only: your role can't change X-rays.")))
      << page.bannerText().toStdString();
  QTest::keyClick(&page, Qt::Key_L);
  EXPECT_EQ(page.cubit().state().tool, ViewerTool::pan);
  EXPECT_FALSE(page.menuValues().contains(QStringLiteral("tags")));
  EXPECT_FALSE(page.menuValues().contains(QStringLiteral("delete")));

  // The role gains the right while the page is open: the tools appear.
  signInAs(UserRole::dentist);
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().canWrite; }));
  EXPECT_TRUE(page.bannerText().isEmpty());
  QTest::keyClick(&page, Qt::Key_L);
  EXPECT_EQ(page.cubit().state().tool, ViewerTool::length);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The film's information stands in the canvas's top-start corner: top left
// in English, top right in Persian, opened in Persian at 1280 x 800 and after
// the window went narrow (the side panel gone) and wide again.
TEST_F(ViewerPageTest, TheInformationBoxStandsInTheCanvassStartCorner) {
  for (bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    applyLook(nullptr, fa, false);
    RadiographViewerPage& page = openPage(storedFilm(gradientDicom(900, 600)), {1280, 800});
    applyLook(&page, fa, false);
    page.cubit().toggleInfo();
    settleEvents();
    auto* info = page.findChild<QWidget*>(QStringLiteral("viewer-info"));
    ASSERT_TRUE(info);
    const auto expectInCorner = [&](const char* when) {
      SCOPED_TRACE(when);
      ASSERT_TRUE(info->isVisible());
      const QWidget* area = info->parentWidget();
      EXPECT_EQ(info->y(), 8);
      if (fa) EXPECT_EQ(info->geometry().right(), area->width() - 9);
      else EXPECT_EQ(info->x(), 8);
    };
    expectInCorner("opened");
    if (fa) saveScreenshot(&page, QStringLiteral("viewer_info_fa"));
    page.resize(700, 800);
    settleEvents();
    expectInCorner("narrow");
    page.resize(1280, 800);
    settleEvents();
    expectInCorner("wide again");
    pages_.clear();
    settleEvents();
  }
  applyLook(nullptr, false, false);
}

TEST_F(ViewerPageTest, EveryLookOfTheWideAndNarrowPage) {
  RadiographViewerPage& page = openPage(storedFilm(gradientDicom(900, 600)));
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().canWrite; }));
  RadiographViewerCubit& c = page.cubit();
  c.setTool(ViewerTool::length);
  c.dragStart({0.2, 0.3});
  c.dragUpdate({0.6, 0.5});
  c.dragEnd(4);
  c.setTool(ViewerTool::angle);
  c.tapAt({0.3, 0.7});
  c.tapAt({0.5, 0.6});
  c.tapAt({0.7, 0.75});
  c.setTool(ViewerTool::pan);
  c.toggleInfo();
  const auto keys = [](bool fa) {
    return fa ? QStringList{QStringLiteral("تنظیمات تصویر"), QStringLiteral("اندازه‌گیری‌ها"),
                            QStringLiteral("پنجره / سطح")}
              : QStringList{QStringLiteral("Adjustments"), QStringLiteral("Measurements"),
                            QStringLiteral("Window / level")};
  };
  const auto look = [&page](bool fa, bool dark) { applyLook(&page, fa, dark); };
  // The lightbox is black in both themes: each language's pictures are checked, not told apart by theme.
  shootEveryLook(QStringLiteral("viewer"), QStringLiteral("wide"), &page, [&](bool fa, bool dark) {
    look(fa, dark);
    settleEvents();
    expectLookShows(&page, fa, keys(fa));
  });
  page.resize(700, 800);
  settleEvents();
  shootEveryLook(QStringLiteral("viewer"), QStringLiteral("narrow"), &page, [&](bool fa, bool dark) {
    look(fa, dark);
    settleEvents();
    expectLookShows(&page, fa, {fa ? QStringLiteral("تنظیم تصویر") : QStringLiteral("Adjust image")});
  });
  // The adjust sheet over the dimmed page, as one picture of the window.
  const QString dir = testBuildDir() + QStringLiteral("/shots/viewer");
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      look(fa, dark);
      settleEvents();
      page.act(QStringLiteral("measurements"));
      GlassSheet* sheet = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        sheet = page.findChild<GlassSheet*>();
        return sheet && sheet->isVisible();
      }));
      settleEvents();
      expectLookShows(sheet, fa, {fa ? QStringLiteral("کالیبره") : QStringLiteral("Calibrate")});
      QPixmap window = page.grab();
      QPainter(&window).drawPixmap(sheet->geometry().topLeft() - page.geometry().topLeft(), sheet->grab());
      savePicture(window, dir + QStringLiteral("/narrow_measurements_sheet_%1%2.png")
                                    .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                         dark ? QStringLiteral("_dark") : QString()));
      sheet->pop();
      ASSERT_TRUE(waitUntil([&] { return !page.findChild<GlassSheet*>(); }));
    }
  look(false, false);
}

}  // namespace
}  // namespace qiv::test
