// The home's key figures: the five tiles' texts, deltas and routes in both
// languages, the receivables bar's segments and their rectangles in both
// directions (pixel probes), and the strip shown only with money.

#include "data/session/clinic_config.h"
#include "presentation/features/home/orvane/home_blocks.h"
#include "presentation/features/home/orvane/kpi_tiles.h"
#include "presentation/features/home/orvane_home_presenter.h"
#include "presentation/features/home/orvane_home_view.h"
#include "uikit/components/fit_text.h"

#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/theme/orvane_theme_x.h"

#include "uikit/components/themed_label.h"

#include <gtest/gtest.h>
#include <QImage>

namespace qiv::test {
namespace {

// Builds an aged receivable from its four bands, youngest first. The parameter names give the
// lower edge of a band, so d60 fills days 61 to 90. For example agedOf(100, 0, 50, 0) has 100
// current, 50 in the 61-90 band and a total of 150.
ArAging agedOf(double current, double d30, double d60, double d90) {
  ArAging a;
  a.buckets.current = Money::fromReal(current);
  a.buckets.days31to60 = Money::fromReal(d30);
  a.buckets.days61to90 = Money::fromReal(d60);
  a.buckets.over90 = Money::fromReal(d90);
  // Summed after the four bands are set, so the total cannot disagree with them.
  a.total = a.buckets.total();
  a.aged = true;
  return a;
}

// The amounts are chosen for whole percentages: production 12,000 against 10,000 is up 20%,
// collections 9,000 against 10,000 are down 10%, and 9,000 of 12,000 is 75%. The outstanding 150
// equals the sum of the aging bands. Changing one figure means working out the expected texts
// again.
OrvaneHomeState moneyState() {
  OrvaneHomeState s;
  s.loading = false;
  s.moneyAvailable = true;
  s.productionMtd = Money::fromReal(12000);
  s.productionPriorMtd = Money::fromReal(10000);
  s.collectionsMtd = Money::fromReal(9000);
  s.collectionsPriorMtd = Money::fromReal(10000);
  s.outstandingAr = Money::fromReal(150);
  s.aging = agedOf(100, 0, 50, 0);
  s.monthProduction = {5, 7, 6, 9, 10, 12};
  s.acceptanceRate = 0.5;
  s.hasAcceptance = true;
  s.newPatients = 14;
  // A fixed moment, so no tile depends on the day the test runs.
  s.now = DateTime::local(2026, 12, 16, 10, 0);
  return s;
}

TEST(HomeKpiTest, FiveTilesWithTheirDeltasCaptionsAndReports) {
  // The money texts take their sign from the process-wide clinic, so it has to be set before the
  // tiles are built.
  ClinicConfig::instance().currencySymbol = QStringLiteral("$");
  const QList<OrvaneKpiTileData> en = OrvaneHomePresenter::kpiTiles(false, moneyState());
  ASSERT_EQ(en.size(), 5);
  EXPECT_EQ(en[0].label, u"Production · MTD");
  EXPECT_EQ(en[0].value, u"$12,000");
  // The direction is the flag and the text is a bare magnitude, so a fall reads "10%" with false
  // and carries no minus sign.
  EXPECT_EQ(en[0].delta, (std::pair<bool, QString>{true, QStringLiteral("20%")}));
  EXPECT_EQ(en[0].sparkline->size(), 6);
  EXPECT_EQ(en[0].route, u"/reporting");
  EXPECT_EQ(en[1].caption, u"75% of production");
  EXPECT_EQ(en[1].delta, (std::pair<bool, QString>{false, QStringLiteral("10%")}));
  EXPECT_EQ(en[2].route, u"/insights/outstanding-ar");
  EXPECT_TRUE(en[2].aging);
  EXPECT_EQ(en[3].route, u"/insights/unscheduled-treatment");
  EXPECT_EQ(en[4].value, u"14");

  const QList<OrvaneKpiTileData> fa = OrvaneHomePresenter::kpiTiles(true, moneyState());
  EXPECT_EQ(fa[0].label, u"کارکرد، این ماه");
  // The Persian texts use Persian digits and the Persian percent sign; the underlying 20% is the
  // same.
  EXPECT_EQ(fa[0].delta->second, u"۲۰٪");
  EXPECT_EQ(fa[1].caption, u"۷۵٪ از کارکرد");
  EXPECT_EQ(fa[2].label, u"مانده‌های پرداخت‌نشده");
  for (const OrvaneKpiTileData& t : fa) EXPECT_TRUE(t.route) << t.label.toStdString();

  OrvaneHomeState none = moneyState();
  // With production at 0 in both periods there is nothing to divide by. The delta is left out, and
  // the collections caption falls back to 0% although 9,000 was collected.
  none.productionPriorMtd = Money();
  none.productionMtd = Money();
  none.hasAcceptance = false;
  const QList<OrvaneKpiTileData> empty = OrvaneHomePresenter::kpiTiles(false, none);
  EXPECT_FALSE(empty[0].delta) << "no change against a base of 0";
  EXPECT_EQ(empty[1].caption, u"0% of production");
  // The rate in the state is still 0.5 here; the dash comes from hasAcceptance being false, so a
  // rate alone does not count as known.
  EXPECT_EQ(empty[3].value, u"—");
  // No change is reported as a rise of 0, not as a fall.
  EXPECT_EQ(OrvaneHomePresenter::pctChangeOf(Money::fromReal(10), Money::fromReal(10)),
            (std::pair<bool, qint64>{true, 0}));
  // From 8 to 3 is -62.5%. The result is the magnitude 63 with false; truncating, or rounding
  // halves to even, would give 62.
  EXPECT_EQ(OrvaneHomePresenter::pctChangeOf(Money::fromReal(3), Money::fromReal(8)),
            (std::pair<bool, qint64>{false, 63}))
      << "halves away from zero";
}

TEST(HomeKpiTest, TheReceivablesBarSplitsTheWidthByAgeFromTheStartEdge) {
  // Bands of 0 yield no segment, so the four bands become two, still ordered from the youngest.
  const QList<AgingSegment> aged = resolveAgingSegments(agedOf(100, 0, 50, 0));
  EXPECT_EQ(aged, (QList<AgingSegment>{{AgingBand::current, 100}, {AgingBand::d60, 50}}));
  // An amount without ages is drawn as one current segment holding the full total.
  EXPECT_EQ(resolveAgingSegments(ArAging::unaged(Money::fromReal(500))),
            (QList<AgingSegment>{{AgingBand::current, 500}}));
  EXPECT_TRUE(resolveAgingSegments(agedOf(0, 0, 0, 0)).isEmpty());

  // One 2 px gap is taken off before the split: 302 - 2 = 300, shared 100 to 50 as 200 and 100.
  // The second piece therefore starts at 200 + 2 = 202.
  const QList<QRectF> ltr = agingBarRects({100, 50}, QSizeF(302, 6), false);
  ASSERT_EQ(ltr.size(), 2);
  EXPECT_DOUBLE_EQ(ltr[0].left(), 0);
  EXPECT_DOUBLE_EQ(ltr[0].width(), 200);
  EXPECT_DOUBLE_EQ(ltr[1].left(), 202);
  EXPECT_DOUBLE_EQ(ltr[1].width(), 100);
  // Mirrored, the youngest piece covers 102 to 302 and the older one 0 to 100, with the gap
  // between them.
  const QList<QRectF> rtl = agingBarRects({100, 50}, QSizeF(302, 6), true);
  EXPECT_DOUBLE_EQ(rtl[0].right(), 302) << "the youngest band at the right edge";
  EXPECT_DOUBLE_EQ(rtl[1].left(), 0);
  // A zero or negative amount gets no rectangle, and with nothing positive left the list is empty.
  EXPECT_TRUE(agingBarRects({0, -5}, QSizeF(100, 6), false).isEmpty());

  // Painted: the current band's colour at the start edge, the 61-90 band's at the end, in both directions.
  for (bool rtlLayout : {false, true}) {
    applyLook(nullptr, rtlLayout, false);
    OrvaneAgingBar bar;
    bar.setLayoutDirection(rtlLayout ? Qt::RightToLeft : Qt::LeftToRight);
    bar.setAging(agedOf(100, 0, 50, 0));
    bar.resize(302, 6);
    const QImage image = bar.grab().toImage();
    const OrvaneColors c = OrvaneThemeX::mc(&bar);
    // The probes at x 20 and 280 lie well inside a piece in both directions, clear of the gap at
    // 200-202 or 100-102 and of the ends. Row 3 is the middle of the 6 px bar.
    const int start = rtlLayout ? 280 : 20, end = rtlLayout ? 20 : 280;
    EXPECT_EQ(image.pixelColor(start, 3).rgb(), c.agingCurrent.rgb()) << rtlLayout;
    EXPECT_EQ(image.pixelColor(end, 3).rgb(), c.agingD60.rgb()) << rtlLayout;
  }
  // Puts the English light look back, since the look set with nullptr outlives the bar and would
  // reach later tests.
  applyLook(nullptr, false, false);
}

TEST(HomeKpiTest, TheStripShowsOnlyWithMoneyAndItsTilesOpenOnlyAllowedReports) {
  for (bool wideForm : {true, false}) {
    // Captured by reference in showsMoney, so the right can be withdrawn later without building a
    // new view.
    bool money = true;
    QStringList opened;
    OrvaneHomeActions actions;
    actions.showsMoney = [&money] { return money; };
    actions.allowsLocation = [](const QString& route) { return route != u"/insights/outstanding-ar"; };
    actions.navigate = [&opened](const QString& route) { opened << route; };
    OrvaneHomeView view(actions);
    view.resize(wideForm ? 1280 : 420, 900);
    view.setLayoutWidth(wideForm ? 1280 : 420);
    view.show();
    view.setState(moneyState());
    ASSERT_TRUE(view.kpiHost()->isVisible()) << wideForm;
    const QList<OrvaneKpiTile*> tiles = view.kpiStrip()->tiles();
    ASSERT_EQ(tiles.size(), 5);
    // The presenter gives this tile a route; the view takes it away when allowsLocation refuses
    // it. The figure stays on show, but a click leads nowhere.
    EXPECT_FALSE(tiles[2]->data().route) << "a report the member may not open";
    QTest::mouseClick(tiles[0], Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(tiles[2], Qt::LeftButton, {}, QPoint(10, 10));
    // Two tiles were clicked and one navigation came out, the one from the allowed tile.
    EXPECT_EQ(opened, QStringList{"/reporting"});
    if (wideForm) {
      shootEveryLook(QStringLiteral("home"), QStringLiteral("kpi_strip"), view.kpiHost(),
                     [&](bool fa, bool dark) { applyLook(&view, fa, dark); });
    }
    money = false;
    // The same state is given again, so the changed answer of showsMoney is the sole reason for
    // the strip to go. The view has to ask anew on each state rather than remember the first
    // answer.
    view.setState(moneyState());
    EXPECT_FALSE(view.kpiHost()->isVisible()) << "no money figures without the right";
  }
}

// The rail of cards is as tall as its cards whichever width the home was
// drawn at first: a window narrowed after it loaded wide (and widened back)
// shows the key figures whole, not a sliver until the next figures come.
TEST(HomeKpiTest, TheNarrowRailIsAsTallAsItsCardsAfterTheWindowNarrows) {
  OrvaneHomeActions actions;
  actions.showsMoney = [] { return true; };
  for (bool startWide : {true, false}) {
    OrvaneHomeView view(actions);
    const int first = startWide ? 1280 : 420;
    view.resize(first, 900);
    view.setLayoutWidth(first);
    view.show();
    // The figures are given once. Each later size must come from the width change itself, as no
    // new state arrives to lay the cards out again.
    view.setState(moneyState());
    // Starting wide, the widths are 420, 1280, 420; starting narrow, 1280, 420, 420. Both runs
    // cross between the forms and end in the narrow one.
    for (int width : {startWide ? 420 : 1280, startWide ? 1280 : 420, 420}) {
      view.resize(width, 900);
      view.setLayoutWidth(width);
      // Qt posts layout requests instead of laying out at once, so heights read before these two
      // calls could still belong to the previous width.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      ASSERT_TRUE(view.kpiHost()->isVisible()) << width;
      for (OrvaneKpiTile* tile : view.kpiStrip()->tiles())
        EXPECT_GE(tile->height(), tile->minimumSizeHint().height())
            << "started wide: " << startWide << ", at " << width;
      EXPECT_GE(view.kpiHost()->height(), view.kpiStrip()->minimumSizeHint().height())
          << "started wide: " << startWide << ", at " << width;
    }
  }
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Every label and figure of the narrow Persian rail, drawn whole: scaled
// down where a 152 px card is too narrow, never cut.
TEST(HomeKpiTest, NarrowLabelsAndFiguresAreScaledToFitNotCut) {
  QWidget host;
  applyLook(&host, true, false);
  auto* layout = new QVBoxLayout(&host);
  auto* strip = new OrvaneKpiStrip(true, &host);
  layout->addWidget(strip);
  OrvaneHomeState state = moneyState();
  // An eleven-digit amount, far wider than a tile of this strip can show at full size.
  state.productionMtd = Money::fromReal(98765432109);
  strip->setTiles(OrvaneHomePresenter::kpiTiles(true, state));
  host.resize(5 * 170, 200);
  host.show();
  QApplication::processEvents();
  bool anyScaled = false;
  for (OrvaneKpiTile* tile : strip->tiles()) {
    for (FitText* text : {tile->labelText(), tile->valueLabel()}) {
      // The width really painted is the natural width times the scale; the half pixel allows for
      // rounding.
      const double shown = text->naturalWidth() * text->shownScale();
      EXPECT_LE(shown, text->width() + 0.5) << text->text().toStdString();
      EXPECT_LE(text->geometry().right(), tile->contentsRect().right() + 1) << text->text().toStdString();
      // Remembers whether anything was shrunk. Without this the loop would also pass on a strip
      // where every text happened to fit, and would say nothing about scaling.
      anyScaled = anyScaled || text->shownScale() < 1;
    }
    // A caption that does not fit is cut with "…", never past its width.
    auto* caption = tile->findChild<ThemedLabel*>(QStringLiteral("kpi:caption"));
    ASSERT_TRUE(caption);
    // Captions are shortened, unlike labels and figures, which are scaled. When the shown text
    // differs from the full one it must carry the "…" mark.
    if (caption->shownText() != caption->text()) EXPECT_TRUE(caption->shownText().contains(QChar(0x2026)));
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->shownText()), caption->contentsRect().width())
        << caption->text().toStdString();
  }
  EXPECT_TRUE(anyScaled) << "the long Persian label and the large figure need scaling at 126 px";
  // A text that fits keeps its size.
  FitText fits(QStringLiteral("14"), &OrvaneText::kpiValue, &OrvaneColors::ink);
  // Given exactly its own size hint, the text must not be shrunk at all, so rounding in the hint
  // may not push the scale below 1.
  fits.resize(fits.sizeHint());
  EXPECT_EQ(fits.shownScale(), 1.0);
  saveScreenshot(&host, QStringLiteral("home_kpi_rail_fa"));
  applyLook(nullptr, false, false);
}

// The strip's headers line up: when one label and its delta do not fit side
// by side every delta goes under its label, a tile without one keeps the
// empty line, and all figures stand at one height; without deltas nothing
// stacks.
TEST(HomeKpiTest, AStackedStripKeepsEveryLabelAndFigureOnTheSameLines) {
  struct Case {
    int width;
    bool deltas;
    bool stacked;
  };
  // The first case is wide enough for a label and its delta side by side, the second is not. The
  // third has the same narrow width without deltas, which shows that the width alone does not
  // cause stacking.
  const Case cases[] = {{1400, true, false}, {640, true, true}, {640, false, false}};
  for (const Case& c : cases) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* strip = new OrvaneKpiStrip(false, &host);
    layout->addWidget(strip);
    QList<OrvaneKpiTileData> tiles = OrvaneHomePresenter::kpiTiles(false, moneyState());
    if (!c.deltas)
      for (OrvaneKpiTileData& t : tiles) t.delta.reset();
    strip->setTiles(tiles);
    host.resize(c.width, 220);
    host.show();
    // The headers are laid out anew once the strip has its width.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The first turn gives the strip its width; the second takes in the layout events that follow
    // from it. The positions below are read once both are done.
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(strip->stacked(), c.stacked) << c.width << c.deltas;
    // Measured in window coordinates, because labels of different tiles have different parents and
    // their own y() values cannot be compared.
    const auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
    const QList<OrvaneKpiTile*> shown = strip->tiles();
    for (OrvaneKpiTile* tile : shown) {
      EXPECT_EQ(top(tile->valueLabel()), top(shown.first()->valueLabel()))
          << c.width << " " << c.deltas << " " << tile->data().label.toStdString();
      // Middles are compared, not tops, as labels may differ in height and still stand on one
      // line.
      EXPECT_EQ(top(tile->labelText()) + tile->labelText()->height() / 2,
                top(shown.first()->labelText()) + shown.first()->labelText()->height() / 2)
          << tile->data().label.toStdString();
    }
    if (c.stacked) {
      saveScreenshot(&host, QStringLiteral("home_kpi_strip_stacked"));
      // A delta sits under its label, not beside it.
      OrvaneKpiTile* withDelta = shown.first();
      auto* pill = withDelta->findChild<OrvaneDeltaPill*>();
      ASSERT_TRUE(pill);
      // The pill's top must be at or past the first row below the label: with the label at 10 and
      // 16 high, the pill starts at 26 or lower down.
      EXPECT_GT(top(pill), top(withDelta->labelText()) + withDelta->labelText()->height() - 1);
    }
  }
}

// The gauge's figure is drawn whole: a long amount smaller, a short one at
// its own size, in both languages.
TEST(HomeKpiTest, TheGaugesFigureIsScaledToFitNotCut) {
  const struct {
    QString figure;
    bool fa;
    bool smaller;
  } cases[] = {
      {QStringLiteral("2,500,000 تومان"), false, true},
      {QStringLiteral("۲٬۵۰۰٬۰۰۰ تومان"), true, true},
      {QStringLiteral("72%"), false, false},
  };
  for (const auto& c : cases) {
    OrvaneGaugeMeter gauge;
    // Applied before the gauge is sized and measured, so that the hint, the font and the figure's
    // box all belong to the same look.
    applyLook(&gauge, c.fa, false);
    gauge.resize(gauge.sizeHint());
    gauge.setValue(0.4, c.figure, QStringLiteral("of goal"));
    // The unscaled width, worked out independently from the same font as the gauge's figure, with
    // one pixel to spare.
    const double natural =
        QFontMetricsF(OrvaneThemeX::font(&gauge, &OrvaneText::kpiValue)).horizontalAdvance(c.figure) + 1;
    EXPECT_LE(natural * gauge.figureScale(), gauge.figureBox().width() + 0.5) << c.figure.toStdString();
    // Compares both ways: a long figure must be shrunk, and the short "72%" must keep a scale of
    // 1.
    EXPECT_EQ(gauge.figureScale() < 1, c.smaller) << c.figure.toStdString();
    // Language and length are both in the name, so the three pictures, en_long, fa_long and
    // en_short, do not overwrite one another.
    savePicture(gauge.grab(), testBuildDir() + QStringLiteral("/shots/home/gauge_") + (c.fa ? "fa" : "en") +
                                  (c.smaller ? "_long" : "_short") + QStringLiteral(".png"));
  }
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test
