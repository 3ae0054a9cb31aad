// Patients' medical alerts on the real encrypted store: what a write commits,
// the display order, the right checked inside the unit, the watch (a failed
// read arrives as its error), and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/patients/patient_record_readers.h"
#include "domain/access/access_refused.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Besides the store, engine and session, this repository is given the permissions, because its
// writes depend on the signed-in member's role.
class Alerts : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    alerts_ = std::make_unique<OfflinePatientAlertRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The repository is released before the base takes down what it was built on.
  void TearDown() override {
    alerts_.reset();
    ChartStoreFixture::TearDown();
  }
  // The minute places the alert within the hour from 10:00 on one day, which settles the order
  // among alerts of equal severity.
  static PatientAlert alert(const QString& id, const QString& severity, int minute,
                            const QString& patient = QStringLiteral("patient-1")) {
    return PatientAlert{id, patient, QStringLiteral("label ") + id, severity, DateTime::local(2024, 4, 2, 10, minute)};
  }
  // Soft-deleted rows are returned too, so a test can tell a deleted alert from one that was never
  // stored.
  std::optional<PatientAlertRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<PatientAlertsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  QStringList idsOf(const QList<PatientAlert>& list) {
    QStringList out;
    for (const auto& a : list) out << a.id;
    return out;
  }
  // Calls the table's own handler inside a transaction instead of handing the engine a page, so
  // the stamp checks seen in these tests are the handler's.
  void pull(const Json& row) {
    runTask(db_->transaction(
        [this, row](Connection& c) { engine_->handlerFor(QStringLiteral("patient_alerts"))->applyRow(c, row); }));
  }

  std::unique_ptr<OfflinePatientAlertRepository> alerts_;
};

// Severity comes before time: crit leads at minute 5, and warn-new at 40 precedes warn-old at 10.
// The unknown severity follows the warnings although minute 59 is the latest, and it precedes
// info-new at 50. The critical alert of patient-2 must not appear.
TEST_F(Alerts, ASaveCommitsRowOutboxAndAuditAndListsBySeverityThenNewest) {
  runTask(alerts_->saveAlert(alert("info-new", "info", 50)));
  runTask(alerts_->saveAlert(alert("warn-old", "warning", 10)));
  runTask(alerts_->saveAlert(alert("crit", "critical", 5)));
  runTask(alerts_->saveAlert(alert("warn-new", "warning", 40)));
  runTask(alerts_->saveAlert(alert("odd", "whatever", 59)));
  runTask(alerts_->saveAlert(alert("other", "critical", 1, QStringLiteral("patient-2"))));
  EXPECT_EQ(outboxCount(), 12);  // each row's upsert and its audit entry
  EXPECT_EQ(auditCount(), 6);
  const auto row = stored("crit");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->clinicId, "clinic-1");
  EXPECT_EQ(row->label, "label crit");
  const QStringList displayOrder{"crit", "warn-new", "warn-old", "odd", "info-new"};
  EXPECT_EQ(idsOf(runTask(alerts_->getAlertsForPatient(QStringLiteral("patient-1")))), displayOrder);
  // The patient's summary and profile read them in the same order.
  EXPECT_EQ(idsOf(runTask(localPatientRecordReaders(*db_).alerts(QStringLiteral("patient-1")))), displayOrder);
}

TEST_F(Alerts, ADeleteIsSoftAndSyncedAndAnUnknownIdSendsNothing) {
  runTask(alerts_->saveAlert(alert("a1", "critical", 1)));
  const int before = outboxCount();
  runTask(alerts_->deleteAlert(QStringLiteral("a1")));
  EXPECT_TRUE(stored("a1")->deleted);
  EXPECT_TRUE(runTask(alerts_->getAlertsForPatient(QStringLiteral("patient-1"))).isEmpty());
  // A delete queues two entries like a save, the changed row and its audit entry, while an unknown
  // id queues neither.
  EXPECT_EQ(outboxCount(), before + 2);
  runTask(alerts_->deleteAlert(QStringLiteral("nope")));
  EXPECT_EQ(outboxCount(), before + 2);
  // Saving it again brings it back.
  runTask(alerts_->saveAlert(alert("a1", "critical", 1)));
  EXPECT_FALSE(stored("a1")->deleted);
}

TEST_F(Alerts, AMemberWithoutTheRightWritesNothingAndAnAlertNeverMoves) {
  runTask(alerts_->saveAlert(alert("a1", "warning", 1)));
  const int before = outboxCount();
  // The same member has just saved a1, so the right is not what fails here. The id already belongs
  // to patient-1, and a save naming another patient is refused.
  EXPECT_TRUE(failureOf(alerts_->saveAlert(alert("a1", "warning", 1, QStringLiteral("patient-2")))));
  EXPECT_EQ(stored("a1")->patientId, "patient-1");
  // The repository made in SetUp stays in use, so the new role must be picked up when a write
  // runs, not when the repository is built.
  signInAs(UserRole::lab);
  EXPECT_TRUE(failureOf(alerts_->saveAlert(alert("a2", "warning", 2))));
  EXPECT_TRUE(failureOf(alerts_->deleteAlert(QStringLiteral("a1"))));
  EXPECT_FALSE(stored("a2"));
  EXPECT_FALSE(stored("a1")->deleted);
  // The unchanged count covers audit entries too, so none of the three refused writes leaves
  // anything to send.
  EXPECT_EQ(outboxCount(), before);
}

TEST_F(Alerts, TheWatchFollowsWritesAndPullsAndDeliversAFailedReadAsItsError) {
  auto watch = alerts_->watchAlertsForPatient(QStringLiteral("patient-1"));
  // Waits for the first read. After it, an empty list with an empty error means that the patient
  // really has no alerts.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_TRUE(watch->value()->rows.empty());
  EXPECT_TRUE(watch->value()->error.isEmpty());
  runTask(alerts_->saveAlert(alert("a1", "warning", 1)));
  ASSERT_TRUE(waitUntil([&] { return watch->value()->rows.size() == 1; }));

  Json pulled = {{"id", "p1"},
                 {"patient_id", "patient-1"},
                 {"label", "Penicillin"},
                 {"severity", "critical"},
                 {"created_at", "2024-04-01T08:00:00Z"},
                 {"clinic_id", "clinic-1"},
                 {"updated_at", "2024-04-01T08:00:00Z"},
                 {"deleted", false}};
  pull(pulled);
  ASSERT_TRUE(waitUntil([&] { return watch->value()->rows.size() == 2; }));
  // The pulled alert is older than a1 but critical, so it goes above the warning.
  EXPECT_EQ(watch->value()->rows.front().id, "p1");
  EXPECT_EQ(watch->value()->rows.front().severity, "critical");
  // An older copy of the row does not overwrite a newer one; a row without a stamp is skipped.
  pulled["label"] = "stale";
  // March is before the April stamp already stored, so the handler must keep the label Penicillin.
  pulled["updated_at"] = "2024-03-01T08:00:00Z";
  pull(pulled);
  Json unstamped = pulled;
  unstamped["id"] = "p2";
  unstamped.erase("updated_at");
  pull(unstamped);
  EXPECT_EQ(stored("p1")->label, "Penicillin");
  EXPECT_FALSE(stored("p2"));

  // The table goes away under the watch: the next read is an error, not "no alerts".
  sql(QStringLiteral("ALTER TABLE patient_alerts RENAME TO patient_alerts_gone;"));
  // The replacement has the expected name but only an id column, so a read that needs the other
  // columns fails. The row inserted next is a change under the watched name.
  sql(QStringLiteral("CREATE TABLE patient_alerts (id TEXT);"));
  sql(QStringLiteral("INSERT INTO patient_alerts (id) VALUES ('x');"));
  ASSERT_TRUE(waitUntil([&] { return !watch->value()->error.isEmpty(); }));
  // After a failed read the rows are empty as well, so code using the watch must look at the error
  // before it takes an empty list to mean no alerts.
  EXPECT_TRUE(watch->value()->rows.empty());
}

}  // namespace
}  // namespace qiv::test
