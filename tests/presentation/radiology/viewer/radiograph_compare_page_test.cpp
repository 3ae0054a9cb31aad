// The compare page over the real store: the films it picks by itself, the
// texts of an empty side, linked zoom, swapping, and that nothing it does
// is written.

#include "presentation/features/radiology/viewer/radiograph_compare_page.h"
#include "domain/imaging/film_named_person.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "support/qstring_printer.h"
#include "tests/presentation/radiology/viewer/viewer_page_fixture.h"
#include "uikit/components/orvane_button.h"

#include <QLabel>
#include <QTest>

namespace qiv::test {
namespace {

// Drives the compare page through rows written to the fixture's film store, then checks the page's
// getters, its panes and the stored rows. Tests first write films with film() or someFilms(), then
// call open(), which builds the page on the same store and returns once both panes exist and the
// films are listed. A bool names the side throughout: true is left, false is right. Opened pages
// stay alive together in compares_ until TearDown, so a later deletion in the store happens under
// pages that are still open.
class ComparePageTest : public ViewerPageFixture {
 protected:
  // The pages hold references to renderer_ and the film store, so they are destroyed, and events
  // still queued are run, before the base fixture takes its own state down.
  void TearDown() override {
    compares_.clear();
    settleEvents();
    ViewerPageFixture::TearDown();
  }
  // Stores a 120 x 80 film first and then saves it again with the given tags. The row is read back
  // at the end, so the caller holds what the store returns rather than the local copy; the read is
  // dereferenced unchecked and relies on the save having worked.
  Radiograph film(const QString& id, RadiographType type, const QString& teeth, DateTime taken) {
    Radiograph f = storedFilm(gradientDicom(120, 80), id);
    f.type = type;
    f.toothNumbers = teeth;
    f.captureDate = taken;
    runTask(films_->saveRadiograph(f));
    return *runTask(films_->getRadiograph(id));
  }
  // An omitted id leaves that side for the page to choose. The returned reference survives later
  // calls: the vector may move its unique_ptrs when it grows, but the pages themselves stay where
  // they are.
  RadiographComparePage& open(std::optional<QString> a = std::nullopt, std::optional<QString> b = std::nullopt,
                              QSize size = {1000, 600}) {
    compares_.push_back(std::make_unique<RadiographComparePage>(QStringLiteral("patient-1"), a, b,
                                                                RadiographComparePageDeps{renderer_, *films_}));
    RadiographComparePage& page = *compares_.back();
    page.resize(size);
    page.show();
    // These waits use EXPECT because ASSERT returns without a value and cannot stand in a function
    // that returns a reference.
    EXPECT_TRUE(waitUntil([&] { return page.pane(true) && page.pane(false); }));
    // The sides it was opened with stand until the films come (they may have
    // come already, from the store's watch of another page).
    EXPECT_TRUE(waitUntil([&] { return page.listed(); }));
    settleEvents();
    return page;
  }
  // "older" shares type and tooth 12 with "anchor" but was taken in March, while "other" is a
  // bitewing of tooth 36 from April. Choosing the partner by date alone would give "other", so the
  // tests that expect "older" show that the tags count.
  void someFilms() {
    film(QStringLiteral("anchor"), RadiographType::periapical, QStringLiteral("11, 12"), DateTime::utc(2024, 5, 1, 9));
    film(QStringLiteral("older"), RadiographType::periapical, QStringLiteral("12"), DateTime::utc(2024, 3, 1, 9));
    film(QStringLiteral("other"), RadiographType::bitewing, QStringLiteral("36"), DateTime::utc(2024, 4, 1, 9));
  }
  std::vector<std::unique_ptr<RadiographComparePage>> compares_;
};

TEST_F(ComparePageTest, OpenedWithoutFilmsItShowsTheNewestAndItsPartner) {
  someFilms();
  RadiographComparePage& page = open();
  EXPECT_EQ(page.leftId(), QStringLiteral("anchor"));
  EXPECT_EQ(page.rightId(), QStringLiteral("older"));
  EXPECT_TRUE(page.sideBySide());
  // The lightbox is black in both themes: each look is checked, not told apart by theme.
  shootEveryLook(QStringLiteral("viewer"), QStringLiteral("compare"), &page, [&](bool fa, bool dark) {
    applyLook(&page, fa, dark);
    settleEvents();
    expectLookShows(&page, fa,
                    {fa ? QStringLiteral("مقایسه") : QStringLiteral("Compare"),
                     fa ? QStringLiteral("جابه‌جایی دو طرف") : QStringLiteral("Swap sides")});
  });
}

// A stranger's film filed here says whose its file is on its side's line.
TEST_F(ComparePageTest, AFilmWhoseFileNamedAnotherPersonSaysSoOnItsSide) {
  someFilms();
  Radiograph stranger = *runTask(films_->getRadiograph(QStringLiteral("older")));
  stranger.namedInFile =
      FilmNamedPerson{QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"), DateTime::local(1970, 12, 31)}
          .encode();
  runTask(films_->saveRadiograph(stranger));
  RadiographComparePage& page = open(QStringLiteral("anchor"), QStringLiteral("older"));
  // Finds the side's line by the "·" in a label's tooltip; the last match wins, and no match gives
  // an empty string. The invisible direction marks U+2068 and U+2069 are removed so that the text
  // can be compared as plain words.
  const auto lineOf = [](QWidget* pane) {
    QString line;
    for (QLabel* label : pane->findChildren<QLabel*>())
      if (label->toolTip().contains(u"·")) line = label->toolTip();
    return line.remove(QChar(0x2068)).remove(QChar(0x2069));
  };
  ASSERT_TRUE(waitUntil([&] { return lineOf(page.pane(false)).contains(u"Dave Stranger"); }))
      << lineOf(page.pane(false)).toStdString();
  EXPECT_TRUE(lineOf(page.pane(false)).startsWith(u"⚠ Its file named Dave Stranger (ID X-88002, born Dec 31, 1970)."))
      << lineOf(page.pane(false)).toStdString();
  EXPECT_FALSE(lineOf(page.pane(true)).contains(u"Its file named")) << lineOf(page.pane(true)).toStdString();
}

TEST_F(ComparePageTest, TheSameFilmTwiceOrAFilmThatIsGoneAndASingleFilm) {
  someFilms();
  // One id given for both sides is kept on the left only; the right falls back to the partner the
  // page would pick itself.
  RadiographComparePage& twice = open(QStringLiteral("anchor"), QStringLiteral("anchor"));
  EXPECT_EQ(twice.rightId(), QStringLiteral("older"));
  // A left id with no row gets no substitute and no partner: the right stays empty and the left
  // asks for a pick. pick() then fills that side in the open page.
  RadiographComparePage& gone = open(QStringLiteral("deleted-film"));
  EXPECT_EQ(gone.rightId(), std::nullopt);
  EXPECT_EQ(gone.pane(true)->message(), QStringLiteral("Pick an image for this side."));
  gone.pick(true, QStringLiteral("other"));
  EXPECT_EQ(gone.pane(true)->film()->id, QStringLiteral("other"));

  // Leaves "anchor" as the sole film, so the next page has nothing to offer for its right side.
  runTask(films_->deleteRadiograph(QStringLiteral("older")));
  runTask(films_->deleteRadiograph(QStringLiteral("other")));
  RadiographComparePage& single = open(std::nullopt, std::nullopt, {500, 700});
  EXPECT_FALSE(single.sideBySide()) << "below 600 pixels one above the other";
  EXPECT_EQ(single.leftId(), QStringLiteral("anchor"));
  EXPECT_EQ(single.pane(false)->message(), QStringLiteral("No other image to compare."));
  EXPECT_TRUE(single.choices().isEmpty());
}

TEST_F(ComparePageTest, LinkedPanesZoomTogetherAndSwappingKeepsEachSidesZoom) {
  someFilms();
  RadiographComparePage& page = open();
  // While linked, setting one side's transform sets the other's to the same value. Unlinking
  // changes neither: the right stays at 3 when the left goes to 2.
  page.transform(true).setValue(QTransform::fromScale(3, 3));
  EXPECT_EQ(page.transform(false).value(), QTransform::fromScale(3, 3));
  page.setLinked(false);
  page.transform(true).setValue(QTransform::fromScale(2, 2));
  EXPECT_EQ(page.transform(false).value(), QTransform::fromScale(3, 3));
  // The films change sides but the transforms do not: "older" arrives on the left and is shown at
  // the left's 2, not at the 3 it had on the right.
  page.swapSides();
  EXPECT_EQ(page.leftId(), QStringLiteral("older"));
  EXPECT_EQ(page.transform(true).value(), QTransform::fromScale(2, 2));
  EXPECT_EQ(page.transform(false).value(), QTransform::fromScale(3, 3));
}

TEST_F(ComparePageTest, APaneSelectsNothingAndItsInversionIsNotSaved) {
  Radiograph a =
      film(QStringLiteral("anchor"), RadiographType::periapical, QStringLiteral("11"), DateTime::utc(2024, 5, 1, 9));
  // A horizontal line at half the height, from 0.1 to 0.9 of the width. On the 120 x 80 frame it
  // runs from (12, 40) to (108, 40).
  a.annotations = encodeAnnotations({ImageAnnotation::length(QStringLiteral("l"), {0.1, 0.5}, {0.9, 0.5})});
  runTask(films_->saveRadiograph(a));
  film(QStringLiteral("older"), RadiographType::periapical, QStringLiteral("11"), DateTime::utc(2024, 3, 1, 9));
  RadiographComparePage& page = open();
  ComparePane* left = page.pane(true);
  // The click below needs the decoded frame, because the canvas maps frame pixels to widget
  // positions.
  ASSERT_TRUE(waitUntil([&] { return left->cubit() && !left->cubit()->state().frame.isNull(); }));
  settleEvents();
  RadiographCanvas* canvas = left->canvas();
  // (60, 40) is the middle of the line, so the click lands right on the measurement and an empty
  // selection cannot come from missing it.
  const QPoint onLine = canvas->frameToWidget().map(QPointF(60, 40)).toPoint();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, onLine);
  EXPECT_EQ(left->cubit()->state().selectedId, std::nullopt);
  // Read before the inversion, so the later comparison holds whatever edits the row already had,
  // including none.
  const std::optional<QString> before = runTask(films_->getRadiograph(QStringLiteral("anchor")))->imageEdits;
  QTest::mouseClick(left->invertButton(), Qt::LeftButton);
  EXPECT_TRUE(left->cubit()->state().adjustments.invert);
  // Viewer edits are saved after a delay, so time has to move on before an unchanged row means
  // anything.
  advance(std::chrono::seconds(2));
  settleEvents();
  EXPECT_EQ(runTask(films_->getRadiograph(QStringLiteral("anchor")))->imageEdits, before);
  // The store it writes through says no to everything.
  ViewOnlyRadiographs viewOnly(*films_);
  // Each refused call reports false, and the reads through the real store then show that the film
  // is still there with its note untouched.
  EXPECT_FALSE(runTask(viewOnly.saveNote(QStringLiteral("anchor"), QStringLiteral("x"))));
  EXPECT_FALSE(runTask(viewOnly.restoreRadiograph(QStringLiteral("anchor"))));
  EXPECT_FALSE(runTask(viewOnly.deleteRadiograph(QStringLiteral("anchor"))));
  EXPECT_TRUE(runTask(films_->getRadiograph(QStringLiteral("anchor"))).has_value());
  EXPECT_NE(runTask(films_->getRadiograph(QStringLiteral("anchor")))->note, QStringLiteral("x"));
}

}  // namespace
}  // namespace qiv::test
