// Plan generation from the chart through the registered procedure catalog.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/session/clinic_config.h"
#include "presentation/chart/chart_fakes.h"
#include "presentation/features/chart/treatment_plan_generator.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Builds a finding of the kind the plan generator takes: status PLANNED, whole tooth, always
// patient "p1" and a fixed date. Only id, tooth and condition vary, so the condition decides which
// catalog entry a plan line gets.
ClinicalRecord planned(const char* id, int tooth, const char* condition) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QStringLiteral("WHOLE");
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QStringLiteral("PLANNED");
  r.dateRecorded = DateTime::local(2024, 1, 1, 10);
  return r;
}

class ProceduresRegistrationsTest : public ::testing::Test {
 protected:
  void SetUp() override { registerProcedures(registry_); }
  // ClinicConfig::instance() is shared by the whole process, so a catalog left in it would price
  // the plans of later tests.
  void TearDown() override { ClinicConfig::instance().clear(); }

  // Starts from empty settings on each call, so nothing of an earlier catalog carries over: a code
  // missing from the new text has neither fee nor custom name.
  void applyCatalog(const QString& json) {
    ClinicSettings settings;
    settings.procedureCatalogJson = json;
    ClinicConfig::instance().apply(settings);
  }
  // The lines of a plan generated for the chosen findings on a patient without plans.
  std::vector<TreatmentPlanItem> generate(std::vector<ClinicalRecord> chosen) {
    // New fakes on each call keep a plan from an earlier call out of this one. The lines are
    // returned by value because the fakes end with the function.
    FakeRights rights;
    FakePlans plans;
    // The ids count on from ids_ in the fixture, starting at "id-1", so a second plan in the same
    // test never repeats an id. The clock is fixed.
    TreatmentPlanGenerator generator({rights, plans, nullptr, nullptr, &registry_.get<ProcedureCatalogSource>(),
                                      [this] { return QStringLiteral("id-%1").arg(++ids_); },
                                      [] { return DateTime::local(2024, 6, 1, 12); }});
    const PlanGeneration result = runTask(generator.generatePlanFromChart(QStringLiteral("p1"), std::move(chosen)));
    // Without a plan the result is empty, which the size checks in the test catch before any line
    // is indexed.
    if (!result.planId) return {};
    return plans.items[*result.planId];
  }

  ServiceRegistry registry_;
  int ids_ = 0;
};

TEST_F(ProceduresRegistrationsTest, GeneratedPlansTakeNamesAndFeesFromTheClinicCatalog) {
  ASSERT_TRUE(registry_.isRegistered<ProcedureCatalogSource>());
  // The fees come once as a number and once as a string, and both must be read: "900000" gives
  // 900000. The custom entry replaces only the name of D7140.
  applyCatalog(QStringLiteral(R"({"fees": {"D2391": 1500000, "D7140": "900000", "D9999": 50},
      "custom": [{"code": "D7140", "name": "Simple extraction"}]})"));
  const auto lines =
      generate({planned("a", 36, "CARIES"), planned("b", 48, "EXTRACT"), planned("c", 21, "PERIAPICAL")});
  // Has to stop the test on failure, since the loop below uses the line's index to read the three
  // expected rows.
  ASSERT_EQ(lines.size(), 3u);
  struct Expected {
    const char* code;
    const char* description;
    double fee;
  };
  const Expected expected[] = {{"D2391", "Composite filling — one surface", 1500000},
                               {"D7140", "Simple extraction", 900000},
                               // No procedure, so no price, whatever fee the text holds for the code.
                               {"D9999", "Periapical lesion — treatment to choose", 0}};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].procedureCode, QString::fromLatin1(expected[i].code));
    EXPECT_EQ(lines[i].description, QString::fromUtf8(expected[i].description));
    EXPECT_EQ(lines[i].fee, Money::fromReal(expected[i].fee)) << expected[i].code;
  }

  // New settings reach the next plan without registering anything again.
  applyCatalog(QStringLiteral(R"({"fees": {"D2391": 1750000}})"));
  // This catalog holds one fee and no custom entries. CARIES moves from 1500000 to 1750000, while
  // EXTRACT loses both its 900000 and "Simple extraction" and falls back to the built-in name.
  const auto repriced = generate({planned("d", 46, "CARIES"), planned("e", 47, "EXTRACT")});
  ASSERT_EQ(repriced.size(), 2u);
  EXPECT_EQ(repriced[0].fee, Money::fromReal(1750000));
  EXPECT_EQ(repriced[1].description, u"Tooth extraction");
  EXPECT_EQ(repriced[1].fee, Money()) << "no fee set: not priced";

  // Unreadable settings: built-in names, no fees.
  applyCatalog(QStringLiteral("{not json"));
  const auto plain = generate({planned("f", 16, "CARIES")});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].description, u"Composite filling — one surface");
  EXPECT_EQ(plain[0].fee, Money());
}

}  // namespace
}  // namespace qiv::test
