// The setup checklist's figures over the encrypted store: whether the team
// has started, the real patients, the services plans use, and the change
// signal of the tables behind them.

#include "operations_fixture.h"
#include "support/backend/run_task.h"

#include "data/analytics/analytics_service.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

class SetupFigures : public OperationsFixture {
 protected:
  // Each call builds a new service on the fixture's store. In runTask(analytics()->...) the
  // temporary lives until the whole expression ends, so the service is still there while its task
  // runs; the watch test keeps it in a local instead.
  std::unique_ptr<LocalAnalyticsService> analytics() { return std::make_unique<LocalAnalyticsService>(*db_); }
};

// v1 is cancelled and from 2019, yet its chair counts. v1 and v2 share "Surgery", which appears
// once in the expected set, and v4 is deleted, so "Old room" must be missing: four visits give two
// chairs.
TEST_F(SetupFigures, TheChairsInUseAreThoseOfStoredAppointmentsOfAnyDateAndStatusButNotDeleted) {
  seed([](OperationsSeed& s) {
    SeedVisit old{QStringLiteral("v1"), QStringLiteral("p1"), DateTime::utc(2019, 3, 1, 9)};
    old.operatory = QStringLiteral("Surgery");
    old.visitStatus = QStringLiteral("cancelled");
    SeedVisit twice{QStringLiteral("v2"), QStringLiteral("p1"), DateTime::utc(2026, 3, 1, 9)};
    twice.operatory = QStringLiteral("Surgery");
    SeedVisit other{QStringLiteral("v3"), QStringLiteral("p1"), DateTime::utc(2026, 3, 2, 9)};
    other.operatory = QStringLiteral("یونیت ۲");
    SeedVisit gone{QStringLiteral("v4"), QStringLiteral("p1"), DateTime::utc(2026, 3, 3, 9)};
    gone.operatory = QStringLiteral("Old room");
    gone.deleted = true;
    for (const SeedVisit& v : {old, twice, other, gone}) s.visit(v);
  });
  EXPECT_EQ(runTask(analytics()->operatoriesInUse()),
            (QSet<QString>{QStringLiteral("Surgery"), QStringLiteral("یونیت ۲")}));
}

TEST_F(SetupFigures, TheTeamStartsWithASecondActiveOrInvitedMember) {
  struct Case {
    const char* name;
    QStringList otherStatuses;
    bool started;
  };
  const Case cases[] = {{"the owner alone", {}, false},
                        {"others disabled or paused", {QStringLiteral("disabled"), QStringLiteral("paused")}, false},
                        {"one invited", {QStringLiteral("paused"), QStringLiteral("invited")}, true},
                        {"one active", {QStringLiteral("active")}, true}};
  for (const Case& c : cases) {
    // Rows left by the case before would count in the next one: the invited member of the third
    // case would hide a failure of the fourth.
    sql(QStringLiteral("DELETE FROM clinic_members"));
    seed([&c](OperationsSeed& s) {
      s.member(QStringLiteral("m-owner"), QStringLiteral("u-owner"), QStringLiteral("owner"), std::nullopt);
      int n = 0;
      for (const QString& status : c.otherStatuses) {
        // Numbers the other members from 1, so the first is m1 in each case that has one. The
        // deletion after the loop relies on that id.
        ++n;
        s.member(QStringLiteral("m%1").arg(n), QStringLiteral("u%1").arg(n), QStringLiteral("receptionist"),
                 std::nullopt, status);
      }
    });
    EXPECT_EQ(runTask(analytics()->teamStarted()), c.started) << c.name;
  }
  // A deleted member does not count.
  sql(QStringLiteral("UPDATE clinic_members SET deleted = 1 WHERE id = 'm1'"));
  // This leans on the last case of the loop, which leaves the owner and an active m1. With m1
  // deleted the owner is alone again, so the answer turns from true to false; a case added at the
  // end must leave the same rows.
  EXPECT_FALSE(runTask(analytics()->teamStarted()));
}

TEST_F(SetupFigures, PatientsCountWithoutDemoOrDeletedOnes) {
  seed([](OperationsSeed& s) { s.patient({"demo-1", "Demo", "Patient"}); });
  EXPECT_EQ(runTask(analytics()->clinicPatientCount()), 0);
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"p2", "Reza", "Karimi"});
  });
  // p2 is stored live and then marked deleted, so of three stored patients (demo-1, p1 and p2)
  // just p1 is left to count.
  sql(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'p2'"));
  EXPECT_EQ(runTask(analytics()->clinicPatientCount()), 1);
}

TEST_F(SetupFigures, ServicesInUseAreTrimmedCodesOfLiveLinesOfRealPatientsPlans) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"demo-1", "Demo", "Patient"});
    s.plan(QStringLiteral("plan"), QStringLiteral("p1"), QStringLiteral("active"));
    s.plan(QStringLiteral("gone"), QStringLiteral("p1"), QStringLiteral("active"));
    s.plan(QStringLiteral("demo"), QStringLiteral("demo-1"), QStringLiteral("active"));
    // planItem takes no procedure code, so seven like lines are stored first and the updates below
    // give each its own case.
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g"})
      s.planItem(QString::fromLatin1(id), QStringLiteral("plan"), 10, QStringLiteral("planned"),
                 QStringLiteral("pending"), 1);
    s.planItem(QStringLiteral("in-gone"), QStringLiteral("gone"), 10, QStringLiteral("planned"),
               QStringLiteral("pending"), 1);
    s.planItem(QStringLiteral("in-demo"), QStringLiteral("demo"), 10, QStringLiteral("planned"),
               QStringLiteral("pending"), 1);
  });
  sql(QStringLiteral("UPDATE treatment_plans SET deleted = 1 WHERE id = 'gone'"));
  // With the spaces trimmed this equals the code of line d, so the two must give one entry;
  // without trimming the list would hold D1110 twice.
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = '  D1110 ' WHERE id = 'a'"));
  // Blank once trimmed, so line b must add no entry, not even an empty one.
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = '   ' WHERE id = 'b'"));
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = 'D0150' WHERE id = 'c'"));
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = 'D1110' WHERE id = 'd'"));
  // The X- codes mark lines that must stay out: e is deleted itself, in-gone sits in a deleted
  // plan and in-demo in a demo patient's plan. A leak shows in the failure message by its code.
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = 'X-DEL', deleted = 1 WHERE id = 'e'"));
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = 'X-GONE' WHERE id = 'in-gone'"));
  sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = 'X-DEMO' WHERE id = 'in-demo'"));
  // f and g keep the seed's D2391.
  EXPECT_EQ(runTask(analytics()->procedureCodesInUse()),
            (QStringList{QStringLiteral("D1110"), QStringLiteral("D0150"), QStringLiteral("D2391")}));
}

TEST_F(SetupFigures, TheChangeSignalFollowsTheChecklistsTablesOnly) {
  auto service = analytics();
  // The spy is attached before the first write, so no signal of this test's own writes is missed.
  std::unique_ptr<ValueWatchBase> watch = service->watchChecklistInputs();
  QSignalSpy spy(watch.get(), &ValueWatchBase::updated);
  // The tables' news arrives in write order: the appointment's before the provider's.
  seed([](OperationsSeed& s) { s.visit(SeedVisit("v1", "p1", DateTime::now())); });
  seed([](OperationsSeed& s) { s.provider(QStringLiteral("pr1"), QStringLiteral("Dr. Rahimi")); });
  ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }, std::chrono::seconds(5)));
  // Delivers what is still queued, so a second signal would be seen before the count is checked.
  // Since the appointment's news comes first, a signal for it would have raised the count above 1
  // by now.
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 1) << "an appointment is no input";
  seed([](OperationsSeed& s) { s.patient({"p9", "Nima", "Far"}); });
  ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace qiv::test
