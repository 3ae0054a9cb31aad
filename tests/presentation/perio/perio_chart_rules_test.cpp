// What the arch tiles and the table show: bands, tiles by presence, marks
// and badges, table cells by measure, the dentition and the arch scroll.

#include "presentation/features/perio/perio_chart_rules.h"

#include "domain/charting/dental_constants.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Takes the site lists as given: nothing pads them to six or checks their length, so a test can
// pass one depth or four. Bleeding and pus stay empty lists when left out, which the rules have to
// read as no flagged site.
PerioMeasurement site6(int tooth, QList<int> depths, QList<int> recession = {0, 0, 0, 0, 0, 0},
                       QList<bool> bleeding = {}, QList<bool> pus = {}) {
  PerioMeasurement m;
  m.toothNumber = tooth;
  m.probingDepths = std::move(depths);
  m.recession = std::move(recession);
  m.bleeding = std::move(bleeding);
  m.suppuration = std::move(pus);
  return m;
}

TEST(PerioChartRulesTest, DepthBandsTurnAbove3AndAbove5) {
  // Each boundary is tested from both sides: 3 is healthy and 4 moderate, 5 is moderate and 6
  // deep. A negative depth falls into the healthy band.
  const std::vector<std::pair<int, PerioDepthBand>> cases = {
      {-2, PerioDepthBand::healthy}, {0, PerioDepthBand::healthy},  {3, PerioDepthBand::healthy},
      {4, PerioDepthBand::moderate}, {5, PerioDepthBand::moderate}, {6, PerioDepthBand::deep},
      {15, PerioDepthBand::deep}};
  for (const auto& [depth, band] : cases) EXPECT_EQ(perioDepthBand(depth), band) << depth;
  EXPECT_EQ(perioDepthColor(3), QColor(0x2E, 0x7D, 0x32));
  EXPECT_EQ(perioDepthColor(4), QColor(0xF9, 0xA8, 0x25));
  EXPECT_EQ(perioDepthColor(6), QColor(0xC6, 0x28, 0x28));
  // QColor keeps alpha as an integer, so 0.18 does not come back exactly and needs the tolerance.
  EXPECT_NEAR(perioTint(6).alphaF(), 0.18, 0.01);
}

TEST(PerioChartRulesTest, TilesFollowPresenceAndShowTheirMarks) {
  // The deepest site is 5, which gives the box text and the moderate band. One bleeding flag and
  // one pus flag give a count of 1 each.
  const PerioMeasurement bled =
      site6(16, {3, 5, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {true, false, false, false, false, false},
            {false, false, true, false, false, false});
  const PerioToothChange worse{PerioTrend::worse, 2};
  struct Case {
    const char* what;
    std::optional<PerioMeasurement> measurement;
    std::optional<PerioToothChange> change;
    PerioToothPresence presence;
    QString box;
    bool charted, tappable, implantBorder;
    std::optional<PerioDepthBand> band;
    int bleeding, pus;
    bool badge;
  };
  // The absent case gets the same figures and change as the first, so its empty marks come from
  // presence alone. An implant without an entry still takes a tap, while a list of zero depths
  // counts as not charted.
  const std::vector<Case> cases = {
      {"charted, worse", bled, worse, PerioToothPresence::natural, "5", true, true, false, PerioDepthBand::moderate, 1,
       1, true},
      {"unchanged shows no badge", bled, PerioToothChange{PerioTrend::unchanged, 1}, PerioToothPresence::natural, "5",
       true, true, false, PerioDepthBand::moderate, 1, 1, false},
      {"absent, values ignored", bled, worse, PerioToothPresence::absent, "×", false, false, false, std::nullopt, 0, 0,
       false},
      {"implant without an entry", std::nullopt, std::nullopt, PerioToothPresence::implant, "–", false, true, true,
       std::nullopt, 0, 0, false},
      {"nothing charted", site6(16, {0, 0, 0, 0, 0, 0}), std::nullopt, PerioToothPresence::natural, "–", false, true,
       false, std::nullopt, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PerioTileFacts f = perioTileFacts(c.measurement, c.change, c.presence, false);
    EXPECT_EQ(f.boxText, c.box);
    EXPECT_EQ(f.charted, c.charted);
    EXPECT_EQ(f.tappable, c.tappable);
    EXPECT_EQ(f.implantBorder, c.implantBorder);
    EXPECT_EQ(f.band, c.band);
    EXPECT_EQ(f.bleedingSites, c.bleeding);
    EXPECT_EQ(f.pusSites, c.pus);
    EXPECT_EQ(f.badge.has_value(), c.badge);
  }
  // A list with a single depth still gives a tile, and the last argument switches the box to
  // Persian digits.
  EXPECT_EQ(perioTileFacts(site6(16, {12}), std::nullopt, PerioToothPresence::natural, true).boxText, "۱۲");
}

TEST(PerioChartRulesTest, TableCellsShowTheChosenMeasure) {
  // Site 0 probed 3 with recession 2; site 1 unprobed with recession -1; site 2 probed with 0 recession; site 3
  // unprobed with 0 recession; sites 4 and 5 beyond the stored lists.
  PerioMeasurement m = site6(26, {3, 0, 4, 0}, {2, -1, 0, 0}, {true, false, true}, {false, true});
  // Mobility 0 is a recorded value and shows as "0"; furcation is left unset and shows a dash.
  m.mobility = 0;
  struct Case {
    PerioGridMeasure measure;
    QStringList sites;
  };
  // CAL is depth plus recession on probed sites: 3 + 2 = 5 and 4 + 0 = 4. Site 1 has a recession
  // of -1 but no depth, so it shows its recession and no CAL. A recession of 0 shows where the
  // site was probed (site 2) and is a dash where it was not (site 3).
  const std::vector<Case> cases = {
      {PerioGridMeasure::depth, {"3", "–", "4", "–", "–", "–"}},
      {PerioGridMeasure::recession, {"2", "-1", "0", "–", "–", "–"}},
      {PerioGridMeasure::cal, {"5", "–", "4", "–", "–", "–"}},
  };
  for (const Case& c : cases) {
    const QStringList cells = perioGridCells(m, PerioToothPresence::natural, c.measure, false);
    ASSERT_EQ(cells.size(), 11);
    EXPECT_EQ(cells.mid(0, 6), c.sites) << int(c.measure);
    // These five cells stay the same whichever measure fills the six site cells. The 5 is the CAL
    // of site 0.
    EXPECT_EQ(cells.mid(6), QStringList({"5", "2", "1", "0", "–"}));  // max CAL, BOP, pus, mobility 0, no furcation
  }
  // Only bleeding recorded: dashes for depths, the bleeding count, a largest CAL of 0.
  const QStringList onlyBleeding = perioGridCells(site6(26, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {true, true}),
                                                  PerioToothPresence::natural, PerioGridMeasure::depth, false);
  EXPECT_EQ(onlyBleeding, QStringList({"–", "–", "–", "–", "–", "–", "0", "2", "–", "–", "–"}));
  // The same figures go in as before, yet an absent tooth shows its label in the first cell and
  // ten dashes after it.
  const QStringList absent = perioGridCells(m, PerioToothPresence::absent, PerioGridMeasure::depth, false);
  ASSERT_EQ(absent.size(), 11);
  EXPECT_EQ(absent[0], conditionLabel(false, QStringLiteral("MISSING")));
  EXPECT_EQ(absent.mid(1), QStringList(10, QStringLiteral("–")));
  // A present tooth without a measurement keeps the full row of eleven cells, with no label.
  EXPECT_EQ(perioGridCells(std::nullopt, PerioToothPresence::natural, PerioGridMeasure::cal, false),
            QStringList(11, QStringLiteral("–")));
  // The minus sign stays in front and only the digit changes script.
  EXPECT_EQ(perioGridSite(m, 1, PerioGridMeasure::recession, true), "-۱");
}

TEST(PerioChartRulesTest, TheDentitionFollowsTheChartedTeethAndTheScrollCentresATooth) {
  QHash<int, PerioMeasurement> child = {{55, site6(55, {2})}, {64, site6(64, {3})}, {16, site6(16, {0})}};
  EXPECT_TRUE(perioChartsPrimary(child));  // 16 has no entry
  // One charted permanent tooth is enough to leave the primary chart, even with two primary teeth
  // charted.
  child.insert(16, site6(16, {3}));
  EXPECT_FALSE(perioChartsPrimary(child));
  // With nothing charted the permanent teeth are shown.
  EXPECT_FALSE(perioChartsPrimary({}));
  EXPECT_EQ(perioUpperRow(true).size(), 10);
  EXPECT_EQ(perioLowerRow(false).first(), 48);

  PerioState state;
  state.presence = {
      {17, PerioToothPresence::absent}, {36, PerioToothPresence::implant}, {84, PerioToothPresence::absent}};
  // The skipped teeth are the absent ones of the dentition asked for: 84 is left out here and 17
  // below. The implant at 36 is not skipped, since it is still probed.
  EXPECT_EQ(perioSkipTeeth(state, false), QSet<int>{17});
  EXPECT_EQ(perioSkipTeeth(state, true), QSet<int>{84});

  struct Case {
    int tooth;
    double viewport;
    std::optional<double> target;
  };
  // The target is the tile's start plus half a tile (25) less half the viewport (200), held
  // between 0 and 400. Tooth 11 has seven tiles before it: 350 + 25 - 200 = 175. Tooth 21 has
  // eight and the midline: 400 + 9.5 + 25 - 200 = 234.5. Tooth 99 is in no row, so it has no
  // target.
  const std::vector<Case> scrolls = {
      {16, 400, 0},                        // 2 × 50 + 25 − 200 < 0: clamped to the start
      {21, 400, 8 * 50 + 9.5 + 25 - 200},  // the first tooth past the midline adds its 9.5
      {11, 400, 7 * 50 + 25 - 200},        // the last before it does not
      {38, 400, 400},                      // clamped to the end
      {99, 400, std::nullopt},
  };
  for (const Case& c : scrolls) EXPECT_EQ(perioScrollTarget(c.tooth, c.viewport, 0, 400), c.target) << c.tooth;
}

}  // namespace
}  // namespace qiv::test
