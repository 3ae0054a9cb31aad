/*
 * Exercises the periodontal rules from the chart down to the figures shown: whether a tooth is
 * there to probe, where furcations apply, the order in which sites are walked, and the totals and
 * trends drawn from the depths. Two numberings run through it, the stored site index from 0 to 5
 * and the walking step, and PerioProbingOrder translates between them. A depth of 0 means the site
 * was not probed, and both the summary and the comparison rely on that.
 */
#include "domain/perio/perio_rules.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/perio/perio_probing_order.h"
#include "domain/perio/perio_summary.h"

#include "domain/charting/chart_test_records.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(PerioMeasurementIdTest, EveryDeviceDerivesTheSameIdForOneToothOfOneExam) {
  // The ids are written out as literals so that a change in how they are derived fails here; a new
  // derivation would no longer match measurements stored under the old ids.
  EXPECT_EQ(perioMeasurementId(QStringLiteral("exam-1"), 16), QStringLiteral("50453bf6-8afb-54f6-8ded-5d303aa9ec46"));
  EXPECT_EQ(perioMeasurementId(QStringLiteral("exam-1"), 55), QStringLiteral("0f99f498-a776-5f71-9703-3d3e96cdc844"));
}

TEST(PerioPresenceTest, TheChartDecidesWhetherAToothIsThereToProbe) {
  struct Case {
    const char* what;
    std::vector<ClinicalRecord> findings;
    PerioToothPresence expected;
  };
  // Planned whole-tooth work leaves the presence as it was. A completed or existing implant gives
  // implant with or without a recorded loss, so the extraction at 1 followed by the implant at 2
  // does not end as absent.
  const std::vector<Case> cases = {
      {"nothing charted", {}, PerioToothPresence::natural},
      {"surface findings only",
       {F("c", 16, "O", "CARIES", "PLANNED"), F("f", 16, "M", "FILLING", "EXISTING")},
       PerioToothPresence::natural},
      {"extraction completed", {F("x", 16, "WHOLE", "EXTRACT", "COMPLETED")}, PerioToothPresence::absent},
      {"established missing", {F("m", 16, "WHOLE", "MISSING", "EXISTING")}, PerioToothPresence::absent},
      {"extraction planned only", {F("x", 16, "WHOLE", "EXTRACT", "PLANNED")}, PerioToothPresence::natural},
      {"extracted, then an implant placed",
       {F("x", 16, "WHOLE", "EXTRACT", "COMPLETED", 1), F("i", 16, "WHOLE", "IMPLANT", "COMPLETED", 2)},
       PerioToothPresence::implant},
      {"extracted, an implant only planned",
       {F("x", 16, "WHOLE", "EXTRACT", "COMPLETED", 1), F("i", 16, "WHOLE", "IMPLANT", "PLANNED", 2)},
       PerioToothPresence::absent},
      {"an existing implant without a loss", {F("i", 16, "WHOLE", "IMPLANT", "EXISTING")}, PerioToothPresence::implant},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(perioPresenceOf(c.findings, 16), c.expected);
  }

  // The map holds only teeth that are not natural.
  const auto byTooth =
      perioPresenceByTooth({F("x", 16, "WHOLE", "EXTRACT", "COMPLETED"), F("c", 26, "O", "CARIES", "PLANNED"),
                            F("i", 36, "WHOLE", "IMPLANT", "COMPLETED")});
  // Tooth 26 has only a caries finding and gets no key, so a missing key has to be read as
  // natural.
  EXPECT_EQ(byTooth,
            (QHash<int, PerioToothPresence>{{16, PerioToothPresence::absent}, {36, PerioToothPresence::implant}}));
}

TEST(PerioFurcationTest, AppliesToNaturalMolarsAndUpperFirstPremolarsOnly) {
  const QSet<int> withFurcation = {14, 16, 17, 18, 24, 26, 27, 28, 36, 37, 38,
                                   46, 47, 48, 54, 55, 64, 65, 74, 75, 84, 85};
  for (int quadrant = 1; quadrant <= 8; ++quadrant) {
    // Quadrants 1 to 4 are permanent with eight teeth each and 5 to 8 primary with five, so the
    // loops try all 52 tooth numbers.
    const int units = quadrant <= 4 ? 8 : 5;
    for (int unit = 1; unit <= units; ++unit) {
      const int tooth = quadrant * 10 + unit;
      SCOPED_TRACE(tooth);
      EXPECT_EQ(furcationApplies(tooth, PerioToothPresence::natural), withFurcation.contains(tooth));
      EXPECT_FALSE(furcationApplies(tooth, PerioToothPresence::implant));
      EXPECT_FALSE(furcationApplies(tooth, PerioToothPresence::absent));
    }
  }
  using E = FurcationEntrance;
  EXPECT_EQ(furcationEntrances(16), (QList<E>{E::buccal, E::mesiopalatal, E::distopalatal}));
  EXPECT_EQ(furcationEntrances(46), (QList<E>{E::buccal, E::lingual}));
  EXPECT_EQ(furcationEntrances(24), (QList<E>{E::mesial, E::distal}));
}

QStringList tagsInWalk(int tooth) {
  QStringList tags;
  for (int site : PerioProbingOrder::order(tooth)) tags << perioSiteTag(tooth, site);
  return tags;
}

TEST(PerioProbingOrderTest, EachToothIsWalkedAsItIsDrawn) {
  struct Case {
    int tooth;
    QList<int> sites;
    QStringList tags;
  };
  // Sites 0 to 2 lie on the cheek side and 3 to 5 on the tongue side, each run stored from mesial
  // to distal. In the right-hand quadrants, as for 16 and 41, each run is walked backwards, 2, 1,
  // 0 and then 5, 4, 3; in the left-hand ones the walk follows the stored order.
  const std::vector<Case> cases = {
      {16, {2, 1, 0, 5, 4, 3}, {"DB", "B", "MB", "DP", "P", "MP"}},
      {26, {0, 1, 2, 3, 4, 5}, {"MB", "B", "DB", "MP", "P", "DP"}},
      {41, {2, 1, 0, 5, 4, 3}, {"DF", "F", "MF", "DL", "L", "ML"}},
      {33, {0, 1, 2, 3, 4, 5}, {"MF", "F", "DF", "ML", "L", "DL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooth);
    EXPECT_EQ(PerioProbingOrder::order(c.tooth), c.sites);
    EXPECT_EQ(tagsInWalk(c.tooth), c.tags);
    for (int step = 0; step < 6; ++step) {
      // siteAt and stepOf must undo each other: on tooth 16, step 0 is site 2 and site 2 is step
      // 0.
      EXPECT_EQ(PerioProbingOrder::siteAt(c.tooth, step), c.sites[step]);
      EXPECT_EQ(PerioProbingOrder::stepOf(c.tooth, c.sites[step]), step);
    }
  }
  EXPECT_EQ(PerioProbingOrder::stepOf(16, 7), -1);
  // Front teeth are tagged F and back teeth B. In primary teeth the change falls between canine 53
  // and molar 54, and a column that spans both kinds shows both tags.
  EXPECT_EQ(perioSiteTag(53, 0), "MF");
  EXPECT_EQ(perioSiteTag(54, 0), "MB");
  EXPECT_EQ(perioSiteTag(64, 5), "DP");
  EXPECT_EQ(perioSiteTag(75, 3), "ML");
  EXPECT_EQ(perioColumnTag({18, 17, 16, 15, 14, 13, 12, 11}, 0), "MB/MF");
  EXPECT_EQ(perioColumnTag({}, 0), "");
  EXPECT_EQ(perioFaceHeading(false, 16, true), "Palatal");
  EXPECT_EQ(perioFaceHeading(false, 36, true), "Lingual");
  EXPECT_EQ(perioFaceHeading(false, 16, false), "Buccal");
  EXPECT_EQ(perioFaceHeading(true, 11, false), "فاسیال");
}

TEST(PerioProbingOrderTest, TheWalkSkipsTeethAndNeverWraps) {
  const auto permanent = PerioProbingOrder::fullMouth(false);
  EXPECT_EQ(permanent.teeth().size(), 32);
  // The upper arch ends at 28 and the lower one starts at 48 and ends at 38, after which there is
  // no next tooth.
  EXPECT_EQ(permanent.nextTooth(28), 48);
  EXPECT_EQ(permanent.nextTooth(38), std::nullopt);
  EXPECT_EQ(permanent.nextTooth(55), std::nullopt);  // not in this dentition
  const auto primary = PerioProbingOrder::fullMouth(true);
  EXPECT_EQ(primary.nextTooth(65), 85);
  EXPECT_EQ(primary.nextTooth(75), std::nullopt);

  EXPECT_EQ(PerioProbingOrder::fullMouth(false, {17, 16}).nextTooth(18), 15);
  EXPECT_EQ(PerioProbingOrder::fullMouth(false, {32, 33, 34, 35, 36, 37, 38}).nextTooth(31), std::nullopt);
  const auto cursor = PerioProbingOrder::fullMouth(false, {17}).nextToothCursor({18, PerioField::recession, 6});
  ASSERT_TRUE(cursor);
  // Moving on from 18 skips 17, keeps the recession field and starts again at step 0.
  EXPECT_EQ(*cursor, (PerioCursor{16, PerioField::recession, 0}));
  EXPECT_EQ(cursor->toString(), "PerioCursor(16, PerioField.recession, 0)");

  const PerioCursor first{16, PerioField::depth, 0};
  const PerioCursor past{16, PerioField::depth, 6};
  // Steps run from 0 to 6, where 6 means past the last site and has no site of its own. Both ends
  // hold: back from 0 stays at 0 and advance from 6 stays at 6, so neither call changes the tooth.
  EXPECT_EQ(PerioProbingOrder::back(first), first);
  EXPECT_EQ(PerioProbingOrder::advance(past), past);
  EXPECT_EQ(PerioProbingOrder::back(past).step, 5);
  EXPECT_EQ(PerioProbingOrder::advance(first).step, 1);
  EXPECT_EQ(past.site(), std::nullopt);
  EXPECT_EQ(first.site(), 2);
  EXPECT_NE(qHash(first), qHash(past));
}

PerioMeasurement tooth(QList<int> depths, QList<int> recession = {0, 0, 0, 0, 0, 0}, QList<bool> bleeding = {}) {
  PerioMeasurement m;
  m.toothNumber = 16;
  m.probingDepths = std::move(depths);
  m.recession = std::move(recession);
  m.bleeding = std::move(bleeding);
  return m;
}

TEST(PerioSummaryTest, CountsOnlyProbedSites) {
  // 13 probed sites over three teeth: 3 bleed, 4 reach 4 mm, 1 reaches 6 mm, depths 41 mm, the deepest attachment 7.
  const QList<PerioMeasurement> exam = {
      tooth({3, 2, 4, 3, 2, 3}, {0, 0, 1, 0, 0, 0}, {true, false, false, false, false, false}),
      tooth({4, 3, 6, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {false, true, true, false, false, true}), tooth({2, 2, 4, 3, 0, 0}),
      tooth({0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2}, {true, true}),  // charted, nothing probed
  };
  const PerioSummary s = PerioSummary::of(exam);
  // The first 4 counts every recorded tooth, even the one with nothing probed. That tooth's
  // bleeding marks are left out, as is the mark on the second tooth's last site, whose depth is 0,
  // which leaves 1 + 2 = 3. The deepest attachment is depth 6 plus recession 1.
  EXPECT_EQ(s, (PerioSummary{4, 13, 3, 4, 1, 41, 7}));
  EXPECT_EQ(s.bleedingPercent(), 23);
  EXPECT_EQ(PerioSummary::of({}), PerioSummary{});

  PerioSummary eighth;
  eighth.sitesProbed = 8;
  eighth.bleedingSites = 1;
  EXPECT_EQ(eighth.bleedingPercent(), 13);  // 12.5 rounds up

  EXPECT_EQ(perioFormatMm(false, 23, 20), "1.2");  // 1.15 as a double prints 1.1
  // The numbers are a total and a count, and halves go up: 9 / 4 is 2.25 and shows as 2.3. Without
  // a count the total stands as it is.
  EXPECT_EQ(perioFormatMm(false, 9, 4), "2.3");
  EXPECT_EQ(perioFormatMm(true, 9, 4), "۲٫۳");
  EXPECT_EQ(perioFormatMm(false, 41, 12), "3.4");
  EXPECT_EQ(perioFormatMm(false, 3), "3.0");
}

TEST(PerioTrendTest, AttachmentLostAtOneSiteOutweighsGainsElsewhere) {
  struct Case {
    const char* what;
    PerioMeasurement now;
    PerioMeasurement before;
    std::optional<PerioToothChange> expected;
  };
  // Attachment is depth plus recession, compared site by site where both exams probed. A loss of 2
  // mm at one site makes the tooth worse before any gain is looked at: 3 to 5 and 6 to 3 give
  // worse by 2, not better by 3. Changes of 1 mm stay unchanged but still report their size, and
  // with no site in common there is no result at all.
  const std::vector<Case> cases = {
      {"3 to 5 at one site, 6 to 3 at another", tooth({5, 3, 3}), tooth({3, 6, 3}),
       PerioToothChange{PerioTrend::worse, 2}},
      {"+1 and -1 only", tooth({4, 2, 3}), tooth({3, 3, 3}), PerioToothChange{PerioTrend::unchanged, 1}},
      {"identical", tooth({3, 3, 3}), tooth({3, 3, 3}), PerioToothChange{PerioTrend::unchanged, 0}},
      {"2 mm lower at one site", tooth({3, 1, 3}), tooth({3, 3, 3}), PerioToothChange{PerioTrend::better, 2}},
      {"recession alone moves the attachment", tooth({3, 3, 3}, {2, 0, 0}), tooth({3, 3, 3}),
       PerioToothChange{PerioTrend::worse, 2}},
      {"a site probed in only one exam is ignored", tooth({9, 3, 0}), tooth({0, 3, 5}),
       PerioToothChange{PerioTrend::unchanged, 0}},
      {"no site probed in both", tooth({3, 0, 0}), tooth({0, 3, 0}), std::nullopt},
      {"a depth of 2 with recession -3 attaches at 0", tooth({2, 0, 0}, {-3, 0, 0}), tooth({2, 0, 0}, {-2, 0, 0}),
       PerioToothChange{PerioTrend::unchanged, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(comparePerioTooth(c.now, c.before), c.expected);
  }
  // 2 - 3 would be -1, but attachment is held at 0. Without that floor the last case above would
  // report a change of 1.
  EXPECT_EQ(tooth({2}, {-3}).clinicalAttachment(), QList<int>{0});
}

}  // namespace
}  // namespace qiv::test
