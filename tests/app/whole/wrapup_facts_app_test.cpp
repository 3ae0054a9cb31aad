// The wrap-up's facts through the app's own wiring: the composition root's
// facts reader reads a visit seeded into the app's encrypted store, with the
// stores, the interview and the safety picture the app runs on.

#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/wrapup/wrapup_facts.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/wrapup_visit_seed.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(WrapupFactsApp, TheComposedReaderReadsASeededVisitFromTheAppsStore) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  const QString clinic = app.demoClinicId();
  runTask(registry.get<AppDatabase>().run([clinic](Connection& c) { WrapupVisitSeed::write(c, clinic); }));

  const WrapupFacts f = runTask(registry.get<WrapupFactsReader>().read(WrapupVisitSeed::draft(), false));
  EXPECT_EQ(f.appointmentId, WrapupVisitSeed::appointment);
  EXPECT_EQ(f.typeName, "Treatment session");
  ASSERT_EQ(f.doneToday.size(), 1);
  EXPECT_EQ(f.doneToday[0].id, WrapupVisitSeed::pulpotomyLine);
  EXPECT_EQ(f.rx.size(), 1);
  EXPECT_EQ(f.films.size(), 1);
  EXPECT_EQ(f.chart.size(), 1);
  EXPECT_EQ(f.consents.size(), 1);
  EXPECT_EQ(f.interviewId, WrapupVisitSeed::interview);
  EXPECT_EQ(f.interviewState, "ready");
  EXPECT_EQ(f.interviewFacts.size(), 4);
  EXPECT_EQ(f.alerts, QList<QString>{"Penicillin allergy"});
  EXPECT_FALSE(f.allergies.isEmpty()) << "the safety picture the prescriptions read";
  ASSERT_TRUE(f.carryOver);
  EXPECT_EQ(f.carryOver->recordId, WrapupVisitSeed::earlierRecord);
  EXPECT_EQ(f.openProblems.size(), 1);
  EXPECT_FALSE(f.history.isEmpty());

  const WrapupFacts fa = runTask(registry.get<WrapupFactsReader>().read(WrapupVisitSeed::draft(), true));
  EXPECT_EQ(fa.typeName, "جلسهٔ درمان");
}

}  // namespace
}  // namespace qiv::test
