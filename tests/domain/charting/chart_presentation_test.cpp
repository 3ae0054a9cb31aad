/*
 * Pins how tooth-chart findings turn into procedures, a preview of the finished plan, cards, plan
 * lines and charges. The first group of tests works on findings alone; the second sets them
 * against treatment plan lines and ledger entries through ToothChartReconciler. Both depend on the
 * link between condition and procedure code, which ties a finding to its plan line, and on which
 * condition treats which. Every test builds its own records and passes them in, so no state
 * carries over from one to the next.
 */
#include "domain/charting/chart_presentation.h"

#include "chart_test_records.h"
#include "domain/entities/status_codes.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The default plan id has to equal the key of the created map in FindingsNotOnOpenPlan, or that
// test no longer gives the line's plan a date. Code and status are taken as given, so a test can
// pass spellings that must not match, such as planned or E4341.
TreatmentPlanItem chartPlanLine(const char* id, std::optional<int> tooth, const char* code, const char* status,
                                const char* plan = "plan") {
  TreatmentPlanItem item;
  item.id = QString::fromLatin1(id);
  item.planId = QString::fromLatin1(plan);
  item.toothNumber = tooth;
  item.procedureCode = QString::fromLatin1(code);
  item.status = QString::fromLatin1(status);
  return item;
}

TEST(ChartPresentationTest, ProcedureForCondition) {
  struct Case {
    const char* condition;
    const char* code;
    const char16_t* description;
  };
  // D9999 is the answer for a condition without a procedure of its own, which is why
  // hasProcedureFor is false even for a known diagnosis such as BONE_LOSS. MISSING comes back as
  // its own description, and so does crown in small letters, because the lookup heeds case.
  const Case cases[] = {{"CARIES", "D2391", u"Resin composite restoration"},
                        {"COMPOSITE", "D2391", u"Resin composite restoration"},
                        {"FRACTURE", "D2391", u"Resin composite restoration"},
                        {"CROWN", "D2740", u"Crown"},
                        {"VENEER", "D2962", u"Veneer"},
                        {"RCT", "D3310", u"Root canal therapy"},
                        {"IMPLANT", "D6010", u"Implant placement"},
                        {"BRIDGE", "D6240", u"Fixed bridge"},
                        {"PERIAPICAL", "D9999", u"Periapical lesion — treatment to choose"},
                        {"AMALGAM", "D2140", u"Amalgam restoration"},
                        {"SEALANT", "D1351", u"Sealant"},
                        {"EXTRACT", "D7140", u"Extraction"},
                        {"BONE_LOSS", "D9999", u"Bone loss — treatment to choose"},
                        {"MISSING", "D9999", u"MISSING"},
                        {"", "D9999", u""},
                        {"crown", "D9999", u"crown"}};
  for (const auto& c : cases) {
    const auto p = procedureForCondition(QString::fromLatin1(c.condition));
    EXPECT_EQ(p.code, c.code) << c.condition;
    EXPECT_EQ(p.description, QString::fromUtf16(c.description)) << c.condition;
    EXPECT_EQ(hasProcedureFor(QString::fromLatin1(c.condition)), QLatin1String(c.code) != u"D9999") << c.condition;
  }
  // The treatment that stands in for a finding once it is done: caries turns into a composite, an
  // amalgam stays itself. EXTRACT gives nothing here, yet plannedAsDone still keeps a planned
  // extraction.
  EXPECT_EQ(ChartPresentation::treatedAs(QStringLiteral("CARIES")), "COMPOSITE");
  EXPECT_EQ(ChartPresentation::treatedAs(QStringLiteral("AMALGAM")), "AMALGAM");
  EXPECT_FALSE(ChartPresentation::treatedAs(QStringLiteral("PERIAPICAL")));
  EXPECT_FALSE(ChartPresentation::treatedAs(QStringLiteral("EXTRACT")));
}

// The treatment a completed procedure draws is the condition whose own
// procedure it is, so that the completion's undo finds it again.
TEST(ChartPresentationTest, ConditionDoneByAProcedure) {
  // Caries, composite and fracture all lead to D2391, but the way back gives COMPOSITE, the one of
  // the three that is a treatment.
  const std::pair<const char*, std::optional<const char*>> cases[] = {
      {"D2391", "COMPOSITE"}, {"D2140", "AMALGAM"}, {"D1351", "SEALANT"}, {"D2740", "CROWN"},
      {"D2962", "VENEER"},    {"D3310", "RCT"},     {"D6010", "IMPLANT"}, {"D6240", "BRIDGE"},
      {"D7140", "EXTRACT"},   {"D0140", {}},        {"D9999", {}},        {"", {}}};
  for (const auto& [code, condition] : cases) {
    SCOPED_TRACE(code);
    const std::optional<QString> done = conditionDoneBy(QString::fromLatin1(code));
    EXPECT_EQ(done, condition ? std::optional(QString::fromLatin1(*condition)) : std::nullopt);
    if (done) EXPECT_EQ(procedureForCondition(*done).code, QString::fromLatin1(code));
  }
}

TEST(ChartPresentationTest, WhatTreatsWhat) {
  struct Case {
    const char* treatment;
    const char* tSurface;
    const char* diagnosis;
    const char* dSurface;
    bool treats;
  };
  // A filling has to sit on the finding's own surface, and WHOLE against WHOLE is not enough for
  // it. A crown reaches caries on M, and a veneer covers B but not O. A periapical lesion yields
  // to a root canal treatment and not to a crown. CARIES is a diagnosis and does not treat even
  // itself.
  const Case cases[] = {
      {"COMPOSITE", "O", "CARIES", "O", true},
      {"COMPOSITE", "M", "CARIES", "O", false},
      {"SEALANT", "O", "CARIES", "O", false},
      {"AMALGAM", "O", "FRACTURE", "O", true},
      {"COMPOSITE", "WHOLE", "CARIES", "WHOLE", false},
      {"CROWN", "WHOLE", "CARIES", "M", true},
      {"VENEER", "WHOLE", "CARIES", "B", true},
      {"VENEER", "WHOLE", "CARIES", "O", false},
      {"RCT", "WHOLE", "PERIAPICAL", "WHOLE", true},
      {"CROWN", "WHOLE", "PERIAPICAL", "WHOLE", false},
      {"IMPLANT", "WHOLE", "BONE_LOSS", "WHOLE", true},
      {"EXTRACT", "WHOLE", "CARIES", "D", true},
      {"CARIES", "O", "CARIES", "O", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChartPresentation::treats(F("t", 36, c.tSurface, c.treatment, "PLANNED"),
                                        F("d", 36, c.dSurface, c.diagnosis, "PLANNED")),
              c.treats)
        << c.treatment << " " << c.diagnosis;
  }
  EXPECT_FALSE(
      ChartPresentation::treats(F("t", 37, "O", "COMPOSITE", "PLANNED"), F("d", 36, "O", "CARIES", "PLANNED")));
}

TEST(ChartPresentationTest, PlannedAsDone) {
  const std::vector<ClinicalRecord> chart = {
      F("old", 11, "O", "COMPOSITE", "EXISTING", 9),    F("comp", 36, "O", "COMPOSITE", "PLANNED", 1),
      F("cO", 36, "O", "CARIES", "PLANNED", 1),         F("cM", 36, "M", "CARIES", "PLANNED", 2),
      F("pa", 46, "WHOLE", "PERIAPICAL", "PLANNED", 1), F("imp", 47, "WHOLE", "IMPLANT", "PLANNED", 1),
      F("ext", 47, "WHOLE", "EXTRACT", "PLANNED", 3)};
  const auto done = ChartPresentation::plannedAsDone(chart);
  // The caries under the planned composite and the untreated lesion disappear.
  EXPECT_EQ(ids(done), QStringList({"old", "comp", "cM", "imp", "ext"}));
  // The date of old, the latest in the chart. The planned work is stamped from one microsecond
  // after it, one microsecond apart, so it lies after the recorded history and in an order of its
  // own.
  const DateTime latest = DateTime::local(2024, 1, 9, 10);
  // A missing id yields an empty record, so the expectations below fail with a message.
  auto at = [&](const QString& id) {
    for (const auto& r : done)
      if (r.id == id) return r;
    return ClinicalRecord{};
  };
  EXPECT_EQ(at("cM").conditionCode, "COMPOSITE");
  EXPECT_EQ(at("comp").dateRecorded, latest.add(Micros(1)));
  EXPECT_EQ(at("cM").dateRecorded, latest.add(Micros(2)));
  EXPECT_EQ(at("ext").dateRecorded, latest.add(Micros(3)));  // extractions after everything else
  EXPECT_EQ(at("imp").dateRecorded, latest.add(Micros(4)));  // then their replacements
  for (const auto& id : {"comp", "cM", "ext", "imp"}) EXPECT_EQ(at(id).status, "COMPLETED") << id;
  // The extraction at +3 makes the tooth lost, and the implant at +4 comes after it, so no gap is
  // shown. The list itself keeps chart order, with imp before ext, so only the dates carry this
  // sequence.
  const auto tooth47 = ToothChart::wholeTooth(done, 47);
  EXPECT_TRUE(tooth47.loss);
  EXPECT_FALSE(tooth47.showsGap());
}

TEST(ChartPresentationTest, CardsInReadingOrder) {
  // Seven findings give five cards: the existing caries g is left out, and the two crowns on tooth
  // 11 share a card.
  const auto cards =
      ChartPresentation::cards({F("a", 48, "O", "CARIES", "PLANNED"), F("b", 11, "WHOLE", "CROWN", "PLANNED", 2),
                                F("c", 11, "WHOLE", "CROWN", "IN_PROGRESS", 1), F("d", 55, "O", "CARIES", "PLANNED"),
                                F("e", 11, "M", "COMPOSITE", "PLANNED"), F("f", 11, "M", "CARIES", "PLANNED"),
                                F("g", 11, "D", "CARIES", "EXISTING")},
                               false);
  ASSERT_EQ(cards.size(), 5u);
  EXPECT_EQ(cards[0].condition, "CARIES");  // tooth 11: caries, composite, crown by catalogue order
  EXPECT_EQ(cards[1].condition, "COMPOSITE");
  EXPECT_EQ(cards[2].condition, "CROWN");
  // c precedes b although it was entered later. One finding in progress is enough for the whole
  // card to count as such, and WHOLE is not listed among the surfaces.
  EXPECT_EQ(ids(cards[2].findings), QStringList({"c", "b"}));
  EXPECT_TRUE(cards[2].inProgress());
  EXPECT_TRUE(cards[2].surfaces.isEmpty());
  EXPECT_EQ(cards[3].tooth, 48);
  EXPECT_EQ(cards[4].tooth, 55);  // a primary tooth after every permanent one
}

TEST(ChartPresentationTest, RetiringPendingFindings) {
  // A completed filling retires a finding that is PLANNED, on the same surface and on the same
  // tooth; each of the three refusals below breaks one of these conditions.
  const auto composite = F("t", 36, "O", "COMPOSITE", "COMPLETED");
  EXPECT_TRUE(retiresPending(composite, F("c", 36, "O", "CARIES", "PLANNED")));
  EXPECT_FALSE(retiresPending(composite, F("c", 36, "O", "CARIES", "EXISTING")));
  EXPECT_FALSE(retiresPending(composite, F("c", 36, "M", "CARIES", "PLANNED")));
  EXPECT_FALSE(retiresPending(composite, F("c", 37, "O", "CARIES", "PLANNED")));
  const auto extraction = F("x", 36, "WHOLE", "EXTRACT", "COMPLETED");
  EXPECT_TRUE(retiresPending(extraction, F("r", 36, "WHOLE", "RCT", "PLANNED")));
  // An extraction ends the planned root canal treatment, but an implant replaces the extracted
  // tooth and has to stay planned.
  EXPECT_FALSE(retiresPending(extraction, F("i", 36, "WHOLE", "IMPLANT", "PLANNED")));
  EXPECT_FALSE(retiresPending(F("d", 36, "O", "CARIES", "COMPLETED"), F("c", 36, "O", "CARIES", "PLANNED")));

  // Read back from the history: removed at the treatment's moment, pending, treated;
  // the treatment's own earlier row is not among them.
  ClinicalRecord treatment = F("t2", 36, "O", "COMPOSITE", "COMPLETED", 5, 10);
  // The treatment is now dated 0.4 seconds after c1 was removed. c1 is still found, so the two
  // times need not agree to the microsecond, while c2, removed 1.4 seconds before the treatment,
  // is not.
  treatment.dateRecorded = treatment.dateRecorded.add(Micros(400000));
  const DateTime at = DateTime::local(2024, 1, 5, 10);
  const std::vector<ChartedRecord> history = {{F("c1", 36, "O", "CARIES", "PLANNED"), at},
                                              {F("c2", 36, "O", "CARIES", "PLANNED"), at.add(Micros(-1000000))},
                                              {F("t1", 36, "O", "COMPOSITE", "PLANNED"), at},
                                              {F("c3", 36, "O", "CARIES", "PLANNED"), std::nullopt},
                                              {F("c4", 36, "M", "CARIES", "PLANNED"), at}};
  EXPECT_EQ(ids(retiredBy(treatment, history)), QStringList({"c1"}));
}

TEST(ReconcilerTest, MatchingLinesAndCharges) {
  const auto finding = F("f", 36, "O", "COMPOSITE", "COMPLETED");
  const std::vector<TreatmentPlanItem> lines = {
      chartPlanLine("p1", 36, "D2391", "Planned"), chartPlanLine("lc", 36, "D2391", "planned"),
      chartPlanLine("ip", 36, "D2391", "In-Progress"), chartPlanLine("done", 36, "D2391", "Completed")};
  // ip wins over p1 although it stands later in the list: work under way goes before a line that
  // is only planned. The next check shows that status is compared with its case, so planned in
  // small letters does not match.
  EXPECT_EQ(ToothChartReconciler::matchingPlannedItem(finding, lines)->id, "ip");
  EXPECT_EQ(ToothChartReconciler::matchingPlannedItem(finding, {lines[1]}), std::nullopt);
  EXPECT_EQ(ToothChartReconciler::completedItemClosedBy(finding, lines, [](const auto&) { return true; })->id, "done");
  EXPECT_EQ(ToothChartReconciler::chargeIdFor(QStringLiteral("l1")), "tp-l1");
  LedgerEntry charge;
  // The charge lies at 0.9 seconds and the finding first at 0.1, which is 0.8 apart, and they
  // belong together. Moved to 1.1 the finding is only 0.2 away but in the next second, so whole
  // seconds are compared and no tolerance is applied.
  charge.date = DateTime::local(2024, 1, 1, 10, 0, 0).add(Micros(900000));
  ClinicalRecord at = finding;
  at.dateRecorded = DateTime::local(2024, 1, 1, 10, 0, 0).add(Micros(100000));
  EXPECT_TRUE(ToothChartReconciler::chargedAtCompletion(charge, at));
  at.dateRecorded = at.dateRecorded.add(Micros(1000000));
  EXPECT_FALSE(ToothChartReconciler::chargedAtCompletion(charge, at));
}

TEST(ReconcilerTest, ALinesChargesOfEveryRoundAreLinkedByTheirIds) {
  EXPECT_EQ(ToothChartReconciler::chargeIdFor(QStringLiteral("l1"), 1), "tp-l1");
  EXPECT_EQ(ToothChartReconciler::chargeIdFor(QStringLiteral("l1"), 2), "tp-l1~2");
  EXPECT_EQ(ToothChartReconciler::chargeIdFor(QStringLiteral("l1"), 12), "tp-l1~12");
  struct Case {
    const char* id;
    bool ofL1;
    std::optional<QString> laterLine;
  };
  // The first round carries no number, so ~1 is refused, as is 02 with its leading zero. tp-l10
  // merely begins like tp-l1 and belongs to another line. In tp-a~b~3 the last tilde splits,
  // leaving a~b as the line id. A first-round charge names no later line.
  const Case cases[] = {
      {"tp-l1", true, std::nullopt},
      {"tp-l1~2", true, QStringLiteral("l1")},
      {"tp-l1~17", true, QStringLiteral("l1")},
      {"tp-l10", false, std::nullopt},
      {"tp-l10~2", false, QStringLiteral("l10")},
      {"tp-l1~1", false, std::nullopt},
      {"tp-l1~02", false, std::nullopt},
      {"tp-l1~", false, std::nullopt},
      {"tp-l1~x", false, std::nullopt},
      {"rev-tp-l1", false, std::nullopt},
      {"tp-~2", false, std::nullopt},
      {"claim-l1~2", false, std::nullopt},
      {"tp-a~b~3", false, QStringLiteral("a~b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ToothChartReconciler::isChargeOf(QStringLiteral("l1"), QString::fromLatin1(c.id)), c.ofL1);
    EXPECT_EQ(ToothChartReconciler::lineIdOfLaterCharge(QString::fromLatin1(c.id)), c.laterLine);
  }
}

TEST(ReconcilerTest, FindingsNotOnOpenPlan) {
  const std::vector<ClinicalRecord> two = {F("a", 36, "O", "CARIES", "PLANNED"), F("b", 36, "M", "CARIES", "PLANNED")};
  // One open line covers one finding.
  EXPECT_EQ(ids(ToothChartReconciler::findingsNotOnOpenPlan(two, {chartPlanLine("l", 36, "D2391", "Planned")}, {}, {})),
            QStringList({"b"}));
  // A completed line is used up by a completed chart finding charted since its plan was made.
  const QMap<QString, DateTime> created = {{QStringLiteral("plan"), DateTime::local(2024, 3, 1)}};
  ClinicalRecord done = F("d", 36, "O", "COMPOSITE", "COMPLETED");
  done.dateRecorded = DateTime::local(2024, 3, 5);
  EXPECT_EQ(ids(ToothChartReconciler::findingsNotOnOpenPlan({two[0]}, {chartPlanLine("l", 36, "D2391", "Completed")},
                                                            {done}, created)),
            QStringList({"a"}));
  done.dateRecorded = DateTime::local(2024, 2, 5);  // before the plan: the line covers the finding
  EXPECT_TRUE(ToothChartReconciler::findingsNotOnOpenPlan({two[0]}, {chartPlanLine("l", 36, "D2391", "Completed")},
                                                          {done}, created)
                  .empty());
  // A caries with an open crown line is treated by other work.
  EXPECT_TRUE(
      ToothChartReconciler::findingsNotOnOpenPlan({two[0]}, {chartPlanLine("c", 36, "D2740", "Planned")}, {}, {})
          .empty());
}

TEST(ReconcilerTest, AddressingAndUnaddressedFindings) {
  struct Case {
    std::optional<int> tooth;
    const char* code;
    const char* condition;
    bool addresses;
  };
  // Without a tooth, D4341 reaches BONE_LOSS but not CARIES, and the code must match as written:
  // D04341 and E4341 contain the same digits and fail. On a tooth, an extraction or a root canal
  // code answers what that treatment treats, while a filling does not answer a periapical lesion.
  // The finding is on tooth 36, so the line for 37 misses.
  const Case cases[] = {{std::nullopt, "D4341", "BONE_LOSS", true},
                        {std::nullopt, "D04341", "BONE_LOSS", false},
                        {std::nullopt, "E4341", "BONE_LOSS", false},
                        {std::nullopt, "D4341", "CARIES", false},
                        {36, "D7140", "CARIES", true},
                        {36, "D2740", "EXTRACT", false},
                        {36, "D3310", "PERIAPICAL", true},
                        {36, "D2391", "PERIAPICAL", false},
                        {36, "D6010", "BONE_LOSS", true},
                        {36, "D2740", "FRACTURE", true},
                        {37, "D2391", "CARIES", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ToothChartReconciler::addresses(chartPlanLine("l", c.tooth, c.code, "Planned"),
                                              F("f", 36, "O", c.condition, "PLANNED")),
              c.addresses)
        << c.code << " " << c.condition;

  const std::vector<ClinicalRecord> chart = {
      F("x", 46, "WHOLE", "EXTRACT", "COMPLETED", 1), F("x2", 46, "WHOLE", "EXTRACT", "PLANNED", 2),
      F("i", 46, "WHOLE", "IMPLANT", "COMPLETED", 3), F("c", 46, "O", "CARIES", "PLANNED", 4),
      F("c2", 46, "M", "CARIES", "PLANNED", 5),       F("k", 16, "O", "CARIES", "WATCH"),
      F("f", 11, "O", "FRACTURE", "EXISTING")};
  // f, from tooth 11, precedes c although it is last in the chart, and being EXISTING does not
  // excuse it. The completed x and i and the watched k are left out, as is x2, an extraction
  // planned for a tooth already extracted. Of the two caries on tooth 46 only c is returned.
  EXPECT_EQ(ids(ToothChartReconciler::unaddressedFindings(chart, {})), QStringList({"f", "c"}));
}

}  // namespace
}  // namespace qiv::test
