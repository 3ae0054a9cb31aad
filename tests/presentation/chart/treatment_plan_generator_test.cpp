// Plan generation from the chart and what the screen says after chart writes.

#include "presentation/features/chart/treatment_plan_generator.h"

#include "chart_fakes.h"
#include "core/utils/app_logger.h"
#include "presentation/features/chart/chart_write_report.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Builds one chart record for patient p1, the patient every generation here runs for. The day
// argument picks a day in January 2024 at 10:00, so two records on the same tooth can be put in
// order; left out, records share day 1 and count as recorded at the same moment.
ClinicalRecord F(const char* id, int tooth, const char* surface, const char* condition, const char* status,
                 int day = 1) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::local(2024, 1, day, 10);
  return r;
}

// Chart repository whose only working read is getRecordsForPatient, which answers with whatever a
// test put in live. The writes do nothing and the watches return a null pointer, so a test that
// needs either must use another fake.
class StaticRecords : public ClinicalRecordRepository {
 public:
  std::vector<ClinicalRecord> live;
  bool failRead = false;
  QCoro::Task<std::vector<ClinicalRecord>> getRecordsForPatient(QString) override {
    // The co_return below makes this a coroutine, so the exception is kept in the task and comes
    // out where the task is awaited, not at the call itself.
    if (failRead) throw std::runtime_error("chart unreadable");
    auto copy = live;
    co_return copy;
  }
  std::unique_ptr<ValueWatch<Watched<ClinicalRecord>>> watchRecordsForPatient(QString) override { return {}; }
  QCoro::Task<std::vector<ChartedRecord>> getRecordHistoryForPatient(QString) override { co_return {}; }
  std::unique_ptr<ValueWatch<Watched<ChartedRecord>>> watchRecordHistoryForPatient(QString) override { return {}; }
  QCoro::Task<> saveRecord(ClinicalRecord) override { co_return; }
  QCoro::Task<> saveRecords(std::vector<ClinicalRecord>) override { co_return; }
  QCoro::Task<> deleteRecord(QString) override { co_return; }
  QCoro::Task<ClinicalRecord> replaceRecord(ClinicalRecord next, ClinicalRecord) override { co_return next; }
  QCoro::Task<std::vector<QString>> retireRecords(std::vector<QString>, DateTime) override { co_return {}; }
};

class PlanGeneratorTest : public ::testing::Test {
 protected:
  // Builds a new generator on each call over the same fakes, so flags and data a test changes
  // between calls take effect. Ids come from the fixture's counter as id-1, id-2 and so on, and
  // keep rising across generators. The clock stands at 1 June 2024, later than any charted day.
  TreatmentPlanGenerator generator() {
    return TreatmentPlanGenerator({rights_, plans_, &records_, &materials_, &catalog_,
                                   [this] { return QStringLiteral("id-%1").arg(++ids_); },
                                   [] { return DateTime::local(2024, 6, 1, 12); }});
  }
  // Runs the coroutine to its end and hands back the result, or lets its exception through for
  // EXPECT_THROW. The temporary generator lives until the whole expression is done, so it outlasts
  // the task that uses it.
  PlanGeneration generate(std::vector<ClinicalRecord> chosen) {
    return runTask(generator().generatePlanFromChart(QStringLiteral("p1"), std::move(chosen)));
  }
  FakeRights rights_;
  FakePlans plans_;
  StaticRecords records_;
  FakeMaterials materials_;
  FakeCatalog catalog_;
  int ids_ = 0;
};

TEST_F(PlanGeneratorTest, OneLinePerUnansweredFindingPricedFromTheCatalog) {
  // Only D2391, the procedure for the caries findings, gets a catalog entry; the extraction is
  // left out on purpose to reach the fallback name and the zero fee.
  catalog_.entries[QStringLiteral("D2391")] = {QStringLiteral("Composite, one surface"), Money::fromReal(1500000)};
  materials_.picks[QStringLiteral("D2391")] = {
      {QStringLiteral("item-1"), QStringLiteral("Resin A2"), QStringLiteral("g"), 2, 0, std::nullopt, false}};
  const std::vector<ClinicalRecord> chosen = {F("c", 36, "O", "CARIES", "PLANNED"),
                                              F("x", 48, "WHOLE", "EXTRACT", "PLANNED"),
                                              F("c2", 26, "M", "CARIES", "PLANNED")};
  // The chosen findings are also what the chart holds, so this pins that a planned record is not
  // taken as treatment of itself.
  records_.live = chosen;
  const auto result = generate(chosen);
  EXPECT_EQ(result.added, 3);
  EXPECT_EQ(result.skipped, 0);
  // Has to be an ASSERT, because the id is dereferenced below to find the lines and materials.
  ASSERT_TRUE(result.planId);
  ASSERT_EQ(plans_.plans.size(), 1u);
  EXPECT_EQ(plans_.plans[0].status, "Proposed");
  EXPECT_EQ(plans_.plans[0].notes, "Generated from odontogram");
  const auto& lines = plans_.items[*result.planId];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].procedureCode, "D2391");
  EXPECT_EQ(lines[0].description, "Composite, one surface");
  EXPECT_EQ(lines[0].fee, Money::fromReal(1500000));
  EXPECT_EQ(lines[1].description, "Extraction");  // not in the catalog: the default name, no fee
  EXPECT_EQ(lines[1].fee, Money());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[size_t(i)].sequenceOrder, i);
    EXPECT_EQ(lines[size_t(i)].status, "Planned");
    EXPECT_EQ(lines[size_t(i)].acceptance, "Undecided");
    EXPECT_EQ(lines[size_t(i)].visitNumber, 1);
  }
  // Remembered materials: looked up once per procedure, one per line of it, written with the plan.
  EXPECT_EQ(materials_.lookups, 2);
  const auto& materials = plans_.materials[*result.planId];
  // Three lines but two materials: the extraction has no remembered pick, so its line gets none.
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(materials[0].planItemId, lines[0].id);
  EXPECT_EQ(materials[0].qty, 2);
  EXPECT_EQ(materials[1].planItemId, lines[2].id);
}

TEST_F(PlanGeneratorTest, TreatedAndAnsweredFindingsGetNoLine) {
  EXPECT_EQ(generate({}), PlanGeneration{});
  // A planned caries under a planned composite: already treated by work on the chart.
  const auto caries = F("c", 36, "O", "CARIES", "PLANNED");
  records_.live = {caries, F("comp", 36, "O", "COMPOSITE", "IN_PROGRESS")};
  auto result = generate({caries});
  // The fields read as added, skipped, and how many of the skipped were treated on the chart. Here
  // the single skipped finding is also the treated one, 1 of 1, which selects the notice about
  // work on the chart.
  EXPECT_EQ(result, (PlanGeneration{0, 1, 1, std::nullopt}));
  EXPECT_EQ(TreatmentPlanGenerator::notice(result, false),
            "Nothing to add: every planned finding is already treated by work on the chart.");
  // With no line to add, no empty plan is written either.
  EXPECT_EQ(plans_.saves, 0);

  // One answered by an open line, one treated on the chart: the counts differ.
  TreatmentPlan plan;
  plan.id = QStringLiteral("old");
  plans_.plans = {plan};
  TreatmentPlanItem line;
  line.planId = plan.id;
  // Tooth 11 with D2740 is what a planned crown on tooth 11 turns into, so this line answers the
  // crown below. The line carries no link to a chart record; tooth and procedure make the match.
  line.toothNumber = 11;
  line.procedureCode = QStringLiteral("D2740");
  plans_.items[plan.id] = {line};
  result = generate({caries, F("crown", 11, "WHOLE", "CROWN", "PLANNED")});
  // Two findings are skipped but only one was treated on the chart, so the notice changes to the
  // one about open plans.
  EXPECT_EQ(result, (PlanGeneration{0, 2, 1, std::nullopt}));
  EXPECT_EQ(TreatmentPlanGenerator::notice(result, false),
            "Every planned finding is already on an open treatment plan.");

  // Two findings of one tooth and procedure, one matching line: one new line.
  records_.live = {};
  // An existing line answers one finding and is then used up: of the two crowns on tooth 11, one
  // is covered by the old line and the other gets a new one.
  result = generate({F("a", 11, "WHOLE", "CROWN", "PLANNED"), F("b", 11, "WHOLE", "CROWN", "PLANNED", 2)});
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(TreatmentPlanGenerator::notice(result, true), "طرح درمان با ۱ مورد ساخته شد");
  // A caries found after an older filling stays.
  EXPECT_EQ(TreatmentPlanGenerator::withoutTreatedDiagnoses({F("c", 36, "O", "CARIES", "PLANNED", 5)},
                                                            {F("f", 36, "O", "COMPOSITE", "COMPLETED", 2)})
                .size(),
            1u);
}

TEST_F(PlanGeneratorTest, RefusalsAndFailures) {
  rights_.can = false;
  EXPECT_THROW(generate({F("c", 36, "O", "CARIES", "PLANNED")}), ChartWriteRefused);
  // The permission is given back first, so that the refusals below come from the doctor scope and
  // not from the missing right.
  rights_.can = true;
  rights_.narrowed = true;
  rights_.scope = ChartScope::outOfScope;
  EXPECT_THROW(generate({F("c", 36, "O", "CARIES", "PLANNED")}), DoctorScopeRefused);
  // An undecided scope is refused too, but with a different exception from a patient known to be
  // out of scope, so the screen can tell the user to try again.
  rights_.scope = ChartScope::undecided;
  EXPECT_THROW(generate({F("c", 36, "O", "CARIES", "PLANNED")}), AccessRefused);
  EXPECT_EQ(plans_.saves, 0);
  // Narrowing is switched off so that the next generation gets past the scope check and fails at
  // the save.
  rights_.narrowed = false;

  plans_.failSave = true;
  EXPECT_THROW(generate({F("c", 36, "O", "CARIES", "PLANNED")}), std::runtime_error);
  EXPECT_TRUE(plans_.plans.empty());
  plans_.failSave = false;
}

// A failure injected at each step of a generation: a read or the plan write
// (its lines and materials with it) fails the generation and leaves no new
// plan; remembered materials that cannot be read leave the plan and its lines
// without materials, with a warning.
TEST_F(PlanGeneratorTest, AFailureAtEachStep) {
  // One injected failure: knob points at the flag of the fake that should fail, and planStays says
  // whether the generation is still expected to write its plan.
  struct Step {
    const char* name;
    bool* knob;
    bool planStays;
  };
  const Step steps[] = {
      {"reading the plans", &plans_.failReads, false},
      {"reading a plan's lines", &plans_.failItems, false},
      {"reading the chart", &records_.failRead, false},
      {"writing the plan with its lines", &plans_.failSave, false},
      {"looking up remembered materials", &materials_.failLookup, true},
  };
  // An older plan gives the step that reads a plan's lines something to read. Its line is for
  // tooth 11, which matches neither chosen finding, so both still need new lines.
  TreatmentPlan older;
  older.id = QStringLiteral("older");
  TreatmentPlanItem line;
  line.id = QStringLiteral("line-1");
  line.planId = older.id;
  line.toothNumber = 11;
  line.procedureCode = QStringLiteral("D2740");
  materials_.picks[QStringLiteral("D2391")] = {
      {QStringLiteral("i"), QStringLiteral("Resin"), QStringLiteral("g"), 1, 0, std::nullopt, false}};
  const std::vector<ClinicalRecord> chosen = {F("c", 36, "O", "CARIES", "PLANNED"),
                                              F("d", 26, "M", "CARIES", "PLANNED")};
  records_.live = chosen;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Each round starts with the older plan alone, so afterwards two plans mean a new one was
    // written and one means nothing was left behind.
    plans_.plans = {older};
    plans_.items = {{older.id, {line}}};
    // Clears earlier log lines, so the warning looked for below can only come from this round.
    AppLogger::resetForTesting();
    *step.knob = true;
    if (step.planStays) {
      const auto result = generate(chosen);
      EXPECT_EQ(result.added, 2);
      ASSERT_EQ(plans_.plans.size(), 2u);
      EXPECT_EQ(plans_.items[*result.planId].size(), 2u);
      EXPECT_TRUE(plans_.materials[*result.planId].empty());
      EXPECT_TRUE(AppLogger::recentLines().join(u'\n').contains(QStringLiteral("remembered materials not attached: ")));
    } else {
      EXPECT_THROW(generate(chosen), std::runtime_error);
      ASSERT_EQ(plans_.plans.size(), 1u);
      EXPECT_EQ(plans_.plans[0].id, older.id);
    }
    *step.knob = false;
  }
  // With nothing injected the same generation writes the plan and its materials.
  plans_.plans = {older};
  // The plans were reset just before this because the last round kept its plan; its open lines
  // would otherwise answer both findings and nothing would be added.
  const auto done = generate(chosen);
  EXPECT_EQ(done.added, 2);
  EXPECT_EQ(plans_.materials[*done.planId].size(), 2u);
}

TEST(ChartWriteReportTest, WhatEachOutcomeShows) {
  auto with = [](ChartWriteKind kind, std::exception_ptr error = nullptr) {
    ChartWriteOutcome o;
    o.kind = kind;
    o.error = std::move(error);
    return o;
  };
  struct Case {
    std::exception_ptr error;
    const char16_t* en;
  };
  // Each refusal is paired with its exact English text. The texts are UTF-16 literals since some
  // contain a long dash.
  const Case refusals[] = {
      {std::make_exception_ptr(DoctorScopeRefused()),
       u"View only: this patient isn't one of your providers' patients."},
      {std::make_exception_ptr(ChartWriteRefused(ChartWriteRefusal::history)), u"Switch to Today to edit the chart."},
      {std::make_exception_ptr(ChartWriteRefused(ChartWriteRefusal::noPermission)),
       u"You can view this chart, but not change it."},
      {std::make_exception_ptr(ChartWriteRefused(ChartWriteRefusal::chargedCompletion)),
       u"This procedure is charged on the bill. Only an owner or a manager can undo its completion — its charge comes "
       u"off with it."},
      {std::make_exception_ptr(scopeUndecided()),
       u"It isn't known yet whether this patient is one of your providers' patients — try again in a moment."},
  };
  for (const auto& c : refusals) {
    // The same error must give the same text whether the outcome is marked refused or failed, so
    // the wording depends on the error and not on the kind.
    for (auto kind : {ChartWriteKind::refused, ChartWriteKind::failed}) {
      const auto report = chartWriteReport(with(kind, c.error), false);
      EXPECT_FALSE(report.landed);
      EXPECT_EQ(report.text, QString::fromUtf16(c.en));
    }
  }
  EXPECT_EQ(
      chartWriteErrorText(std::make_exception_ptr(ChartWriteRefused(ChartWriteRefusal::toothGone)), true),
      "این دندان کشیده‌شده یا غایب است؛ روی آن فقط ایمپلنت یا بریج ثبت می‌شود.");
  // An error that is not a known refusal gets no text of its own; generalError is set instead,
  // leaving the caller to show a general message.
  const auto dbError =
      chartWriteReport(with(ChartWriteKind::failed, std::make_exception_ptr(std::runtime_error("disk"))), false);
  EXPECT_FALSE(dbError.text);
  EXPECT_TRUE(dbError.generalError);

  // Neither busy nor unchanged shows a text, but they differ in landed: a busy write did not
  // happen, while an unchanged chart already is as the user wanted it.
  const auto busy = chartWriteReport(with(ChartWriteKind::busy), false);
  EXPECT_FALSE(busy.landed);
  EXPECT_FALSE(busy.text);
  const auto unchanged = chartWriteReport(with(ChartWriteKind::unchanged), false);
  EXPECT_TRUE(unchanged.landed);
  EXPECT_FALSE(unchanged.text);

  // A saved write can carry a note about a treatment plan. It stays up for 8000 ms and offers a
  // button, whose route is built from the note's patient id and plan id.
  auto noted = with(ChartWriteKind::saved);
  noted.planNote = ChartPlanNote{ChartPlanNoteKind::stillCharged, QStringLiteral("p1"), QStringLiteral("plan-9")};
  auto report = chartWriteReport(noted, false);
  EXPECT_EQ(report.durationMs, 8000);
  EXPECT_EQ(report.actionLabel, "Open plan");
  EXPECT_EQ(report.route, "/patients/p1/treatment-plans/plan-9");
  // The note is still set here, so this checks that a plan error takes precedence over it.
  noted.planError = std::make_exception_ptr(std::runtime_error("retire failed"));
  report = chartWriteReport(noted, true);
  EXPECT_TRUE(report.errorColour);
  EXPECT_FALSE(report.actionLabel);  // only the error notice
}

}  // namespace
}  // namespace qiv::test
