// Devices of one clinic over the local backend: the server refuses one
// device's change of a column as older than its own (another device, its
// clock a minute fast, changed that column "later"), and the refusal takes
// only that change: the member's later change of another column of the row,
// queued behind it, still reaches the server and stays on the device.

#include "backend/rest_client.h"
#include "core/utils/sync_date.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/sync/sync_clock.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class AlertsDevice : public PatientDevice {
 public:
  AlertsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    alerts = std::make_unique<OfflinePatientAlertRepository>(*db, *engine, session, *permissions);
  }
  ~AlertsDevice() override {
    stop();
    alerts.reset();
  }

  QCoro::Task<> change(QString id, std::function<void(PatientAlert&)> edit) {
    for (PatientAlert a : co_await alerts->getAlertsForPatient(QStringLiteral("p-1")))
      if (a.id == id) {
        edit(a);
        co_await alerts->saveAlert(a);
      }
  }
  std::optional<PatientAlert> alert(const QString& id) {
    for (const PatientAlert& a : runTask(alerts->getAlertsForPatient(QStringLiteral("p-1"))))
      if (a.id == id) return a;
    return std::nullopt;
  }

  std::unique_ptr<OfflinePatientAlertRepository> alerts;
};

using StaleRefusalTest = SyncedDeviceFixture<AlertsDevice>;

TEST_F(StaleRefusalTest, TheRefusalTakesOnlyTheStaleChangeAndALaterChangeOfAnotherColumnLands) {
  auto b = newDevice(QStringLiteral("owner-laptop"), owner_);
  const DateTime today = DateTime::now().truncatedToSeconds();
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = today;
  runTask(device_->patients->savePatient(sara, false));
  const QString id = QStringLiteral("al-1");
  runTask(device_->alerts->saveAlert(
      PatientAlert{id, QStringLiteral("p-1"), QStringLiteral("Allergy"), QStringLiteral("warning"), today}));
  device_->sync();
  b->sync();
  ASSERT_TRUE(b->alert(id));

  // A third device, its clock a minute fast, raises the severity: the server
  // stamps that column a minute ahead. The first device takes it.
  Json raised = *standIn_->row(QStringLiteral("patient_alerts"), id);
  raised["severity"] = "critical";
  raised["updated_at"] = SyncDate::toIso(SyncClock::now().add(std::chrono::seconds(60)));
  raised["changed_columns"] = Json::array({"severity"});
  runTask(device_->client->rest().upsert(QStringLiteral("patient_alerts"), Json::array({raised})));
  device_->sync();
  ASSERT_EQ(standIn_->row(QStringLiteral("patient_alerts"), id)->value("severity", std::string()), "critical");

  // The second device, from its older copy, changes the severity (stale on
  // the server) and sends it; while that change is on its way, the member
  // changes the label, which nobody else changed.
  runTask(b->change(id, [](PatientAlert& a) { a.severity = QStringLiteral("info"); }));
  StandInFault onItsWay;
  onItsWay.path = QStringLiteral("/rest/v1/patient_alerts");
  onItsWay.method = "POST";
  onItsWay.action = StandInFault::Action::hold;
  standIn_->addFault(onItsWay);
  QCoro::Task<> pushing = b->engine->syncNow();
  ASSERT_TRUE(waitUntil([&] { return standIn_->heldCount() == 1; }));
  runTask(b->change(id, [](PatientAlert& a) { a.label = QStringLiteral("Allergy: penicillin"); }));
  standIn_->releaseHeld();
  runTask(std::move(pushing));
  b->sync();
  device_->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("patient_alerts"), id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("severity", std::string()), "critical") << "the stale change was refused";
  EXPECT_EQ(server->value("label", std::string()), "Allergy: penicillin") << "the later change of the label landed";
  for (AlertsDevice* device : {device_.get(), b.get()}) {
    const std::optional<PatientAlert> alert = device->alert(id);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->severity, QStringLiteral("critical"));
    EXPECT_EQ(alert->label, QStringLiteral("Allergy: penicillin"));
    EXPECT_EQ(device->outboxCount(), 0);
  }
}

}  // namespace
}  // namespace qiv::test
