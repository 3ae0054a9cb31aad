/*
 * Checks how the records of one tooth become a paint plan, and how an AI finding is weighed
 * against the chart. Each plan test feeds a short list of records to ToothPaintPlan::of and reads
 * back surface fills, proposals, flags, rings, cross, markers and the records drawn. The outcome
 * hangs on status and on which record is newer, hence the day numbers in the input. Colours depend
 * on a shared override source, which one test sets and clears.
 */
#include "domain/charting/tooth_paint_plan.h"

#include "chart_test_records.h"
#include "domain/charting/ai_charting.h"
#include "domain/charting/dental_constants.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The code must be in the catalogue, as the lookup result is dereferenced unchecked. Alpha stands
// for how settled the work is in the fills below.
QColor catalogue(const char* code, double alpha = 1.0) {
  QColor c = DentalConstants::conditionByCode(QString::fromLatin1(code))->color;
  c.setAlphaF(float(alpha));
  return c;
}

// The only record belongs to tooth 11, so tooth 36 stays blank. Asking for a surface without paint
// yields a default SurfacePaint, so callers need no lookup check.
TEST(ToothPaintPlanTest, EmptyTooth) {
  const auto plan = ToothPaintPlan::of(36, {F("a", 11, "O", "CARIES", "EXISTING")});
  EXPECT_TRUE(plan.surfaces.empty());
  EXPECT_TRUE(plan.rings.empty());
  EXPECT_FALSE(plan.cross);
  EXPECT_FALSE(plan.showsGap);
  EXPECT_TRUE(plan.records.empty());
  EXPECT_EQ(plan.surface(QStringLiteral("O")), SurfacePaint{});
}

// One surface can hold finished and planned work at once: O gets both a fill and a proposal. Fill
// strength follows status: completed is opaque, in progress 0.85, existing 0.7.
TEST(ToothPaintPlanTest, FillsProposalsAndFlags) {
  auto plan =
      ToothPaintPlan::of(36, {F("done", 36, "O", "COMPOSITE", "COMPLETED"), F("plan", 36, "O", "COMPOSITE", "PLANNED"),
                              F("watch", 36, "D", "CARIES", "WATCH", 1), F("fill", 36, "D", "AMALGAM", "EXISTING", 2),
                              F("ip", 36, "M", "SEALANT", "IN_PROGRESS")});
  EXPECT_EQ(plan.surface(QStringLiteral("O")).fill, catalogue("COMPOSITE"));
  EXPECT_EQ(plan.surface(QStringLiteral("O")).proposed, catalogue("COMPOSITE"));
  EXPECT_EQ(plan.surface(QStringLiteral("M")).fill, catalogue("SEALANT", 0.85));
  EXPECT_EQ(plan.surface(QStringLiteral("D")).fill, catalogue("AMALGAM", 0.7));
  EXPECT_FALSE(plan.surface(QStringLiteral("D")).flagged);  // watched before the filling
  // The list is grouped by surface, M, D, then O, with finished work before the plan; it follows
  // neither input nor date order. The outdated watch is left out.
  EXPECT_EQ(ids(plan.records), QStringList({"ip", "fill", "done", "plan"}));

  plan =
      ToothPaintPlan::of(36, {F("fill", 36, "D", "AMALGAM", "EXISTING", 1), F("watch", 36, "D", "CARIES", "WATCH", 2)});
  // With the days swapped, the watch is newer than the filling and flags the surface in the
  // watched condition's colour. A flag is no proposal, so there is no wash.
  EXPECT_EQ(plan.surface(QStringLiteral("D")).flagged, catalogue("CARIES"));
  EXPECT_EQ(plan.surface(QStringLiteral("D")).proposedWash(), std::nullopt);
}

TEST(ToothPaintPlanTest, CrownsHidePlansRecordedBeforeThem) {
  auto plan = ToothPaintPlan::of(
      16, {F("p", 16, "O", "COMPOSITE", "PLANNED", 1), F("c", 16, "WHOLE", "CROWN", "COMPLETED", 2)});
  // A completed crown colours all surfaces, including those without a record of their own.
  for (const auto& s : DentalConstants::surfaces())
    EXPECT_EQ(plan.surface(s).fill, catalogue("CROWN")) << s.toStdString();
  // The composite was planned on day 1 and the crown placed on day 2, so the plan is dropped.
  // Planned after the crown, as in the next case, it shows again.
  EXPECT_FALSE(plan.surface(QStringLiteral("O")).proposed);
  plan = ToothPaintPlan::of(16,
                            {F("c", 16, "WHOLE", "CROWN", "COMPLETED", 1), F("p", 16, "O", "COMPOSITE", "PLANNED", 2)});
  EXPECT_EQ(plan.surface(QStringLiteral("O")).proposed, catalogue("COMPOSITE"));
}

TEST(ToothPaintPlanTest, RingsCrossesAndGaps) {
  auto plan =
      ToothPaintPlan::of(26, {F("c", 26, "WHOLE", "CROWN", "PLANNED", 1), F("x", 26, "WHOLE", "EXTRACT", "PLANNED", 2),
                              F("b", 26, "WHOLE", "BRIDGE", "PLANNED", 3)});
  // Three plans give two rings, the later ones first: the bridge of day 3, then the extraction of
  // day 2. The crown of day 1 gets none.
  ASSERT_EQ(plan.rings.size(), 2u);
  EXPECT_EQ(plan.rings[0], catalogue("BRIDGE"));
  EXPECT_EQ(plan.rings[1], catalogue("EXTRACT"));
  ASSERT_TRUE(plan.cross);
  EXPECT_EQ(plan.cross->look, FindingLook::outlined);

  plan = ToothPaintPlan::of(
      46, {F("m", 46, "WHOLE", "MISSING", "EXISTING", 1), F("x", 46, "WHOLE", "EXTRACT", "PLANNED", 2),
           F("i", 46, "WHOLE", "IMPLANT", "PLANNED", 3), F("r", 46, "WHOLE", "RCT", "WATCH", 4)});
  // An established MISSING leaves nothing to extract, so the planned extraction draws neither
  // cross nor ring. The planned implant keeps its ring, and the gap stays until an implant is
  // placed.
  EXPECT_TRUE(plan.showsGap);
  EXPECT_FALSE(plan.cross);
  ASSERT_EQ(plan.rings.size(), 1u);
  EXPECT_EQ(plan.rings[0], catalogue("IMPLANT"));
  ASSERT_EQ(plan.markers.size(), 1u);
  // A watched root canal appears as a striped marker, not a ring, even on a missing tooth.
  EXPECT_EQ(plan.markers[0].toString(), "ToothMarker(RCT, striped)");
  EXPECT_EQ(ids(plan.records), QStringList({"m", "r", "i"}));  // the skipped extraction is not listed
}

TEST(ToothPaintPlanTest, ClinicColourForAStatusWinsAndPlansCompareByValue) {
  ToothStatusVisuals::setOverrideSource([] { return QMap<QString, QString>{{"PLANNED", "#112233"}}; });
  const std::vector<ClinicalRecord> chart = {F("p", 36, "O", "COMPOSITE", "PLANNED"),
                                             F("c", 36, "WHOLE", "CROWN", "PLANNED", 2)};
  const auto plan = ToothPaintPlan::of(36, chart);
  EXPECT_EQ(plan.surface(QStringLiteral("O")).proposed, QColor(0x11, 0x22, 0x33));
  // The status override replaces the condition's colour on rings as well as on surfaces.
  EXPECT_EQ(plan.rings.at(0), QColor(0x11, 0x22, 0x33));
  ToothStatusVisuals::setOverrideSource({});
  EXPECT_EQ(ToothPaintPlan::of(36, chart), ToothPaintPlan::of(36, chart));
  EXPECT_EQ(qHash(ToothPaintPlan::of(36, chart)), qHash(ToothPaintPlan::of(36, chart)));
  // Colours are fixed when a plan is built: the earlier one still holds #112233 after the source
  // is cleared, so it differs from a new plan of the same chart.
  EXPECT_FALSE(ToothPaintPlan::of(36, chart) == plan);
  EXPECT_EQ(findingLook(QStringLiteral("proposed")), FindingLook::outlined);
  EXPECT_EQ(findingLookText(FindingLook::striped), "FindingLook.striped");
  // A condition missing from the catalogue takes the colour of its status, here the built-in one
  // for WATCH.
  EXPECT_EQ(conditionColor(QStringLiteral("NEW"), QStringLiteral("WATCH")), QColor(0xEA, 0xB3, 0x08));
}

// A minimal suggestion type: aiUncharted reads the condition through the callable passed to it, so
// it doesn't depend on this struct's field names.
struct AiSuggestion {
  int tooth;
  QString condition;
};

TEST(AiChartingTest, UnchartedFindingsAndTheirStanding) {
  const std::map<int, std::vector<AiSuggestion>> byTooth = {{36, {{36, "caries"}, {36, "FRACTURE"}}},
                                                            {11, {{11, "CROWN"}}}};
  const auto uncharted =
      aiUncharted(byTooth, {F("gone", 36, "M", "CARIES", "PLANNED"), F("c", 11, "WHOLE", "CROWN", "EXISTING")},
                  [](const AiSuggestion& s) { return s.condition; });
  // Matching goes by tooth and condition, ignoring case and surface: CARIES on M covers the caries
  // suggestion for 36. Tooth 11 has nothing left and drops out of the map instead of keeping an
  // empty list.
  ASSERT_EQ(uncharted.size(), 1u);
  ASSERT_EQ(uncharted.at(36).size(), 1u);
  EXPECT_EQ(uncharted.at(36)[0].condition, "FRACTURE");

  const std::vector<ClinicalRecord> live = {F("o", 36, "O", "CARIES", "PLANNED"),
                                            F("w", 37, "WHOLE", "CARIES", "PLANNED"),
                                            F("m", 38, "M", "CARIES", "PLANNED")};
  // Here the surface counts. A record on the same surface matches in any case, a WHOLE record
  // covers O too, but one on M says nothing about O.
  EXPECT_TRUE(aiFindingAlreadyCharted(QStringLiteral("caries"), live, QStringLiteral("o"), 36));
  EXPECT_TRUE(aiFindingAlreadyCharted(QStringLiteral("CARIES"), live, QStringLiteral("O"), 37));
  EXPECT_FALSE(aiFindingAlreadyCharted(QStringLiteral("CARIES"), live, QStringLiteral("O"), 38));

  const DateTime film = DateTime::local(2024, 1, 10);
  ClinicalRecord composite = F("comp", 36, "O", "COMPOSITE", "COMPLETED", 12);
  // The filling is dated 12 January, two days after the film, so the caries on the film counts as
  // treated and the filling's date is returned. Moved to 8 January, before the film, it no longer
  // explains the finding, which is then fresh.
  EXPECT_EQ(aiChartCheck({{composite, std::nullopt}}, QStringLiteral("CARIES"), film, QStringLiteral("O"), 36),
            (AiChartCheck{AiChartStanding::treatedAfterFilm, composite.dateRecorded}));
  composite.dateRecorded = DateTime::local(2024, 1, 8);
  EXPECT_EQ(aiChartCheck({{composite, std::nullopt}}, QStringLiteral("CARIES"), film, QStringLiteral("O"), 36).standing,
            AiChartStanding::fresh);
  const std::vector<ChartedRecord> removed = {{F("a", 36, "O", "CARIES", "PLANNED", 1), DateTime::local(2024, 1, 5)},
                                              {F("b", 36, "O", "CARIES", "PLANNED", 2), DateTime::local(2024, 1, 11)}};
  // What counts is the removal time against the film of 10 January, not the charting date: removal
  // on the 11th decides over the one on the 5th. With the first record alone, the removal came
  // before the film.
  EXPECT_EQ(aiChartCheck(removed, QStringLiteral("caries"), film, QStringLiteral("O"), 36),
            (AiChartCheck{AiChartStanding::removedAfterFilm, DateTime::local(2024, 1, 11)}));
  EXPECT_EQ(aiChartCheck({removed[0]}, QStringLiteral("CARIES"), film, QStringLiteral("O"), 36),
            (AiChartCheck{AiChartStanding::removedBeforeFilm, DateTime::local(2024, 1, 5)}));
  // A record without a removal time is still live, so the finding is charted even though its date
  // of 1 January precedes the film.
  EXPECT_EQ(aiChartCheck({{F("c", 36, "O", "CARIES", "PLANNED"), std::nullopt}}, QStringLiteral("CARIES"), film,
                         QStringLiteral("O"), 36)
                .standing,
            AiChartStanding::charted);
  // The default status depends on the condition, in any case of letters; an unknown code falls
  // back to EXISTING.
  EXPECT_EQ(aiDefaultStatusForCondition(QStringLiteral("extract")), "PLANNED");
  EXPECT_EQ(aiDefaultStatusForCondition(QStringLiteral("PERIAPICAL")), "WATCH");
  EXPECT_EQ(aiDefaultStatusForCondition(QStringLiteral("NEW")), "EXISTING");
}

}  // namespace
}  // namespace qiv::test
