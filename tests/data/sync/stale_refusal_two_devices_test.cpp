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

// One case per later change the member makes while the refused change is on
// its way: a change of another column lands, and so does a removal (sent as
// a whole row it was dropped with the refused change, and the record came
// back on every device).
TEST_F(StaleRefusalTest, TheRefusalTakesOnlyTheStaleChangeAndALaterChangeOfAnotherColumnLands) {
  auto b = newDevice(QStringLiteral("owner-laptop"), owner_);
  const DateTime today = DateTime::now().truncatedToSeconds();
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = today;
  runTask(device_->patients->savePatient(sara, false));
  const struct {
    const char* name;
    std::function<QCoro::Task<>(AlertsDevice&, QString id)> later;
    bool removed;
  } cases[] = {
      {"the label changed",
       [](AlertsDevice& d, QString id) {
         return d.change(id, [](PatientAlert& a) { a.label = QStringLiteral("Allergy: penicillin"); });
       },
       false},
      {"the alert removed", [](AlertsDevice& d, QString id) { return d.alerts->deleteAlert(id); }, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("al-%1").arg(++n);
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
    // makes the later change.
    runTask(b->change(id, [](PatientAlert& a) { a.severity = QStringLiteral("info"); }));
    StandInFault onItsWay;
    onItsWay.path = QStringLiteral("/rest/v1/patient_alerts");
    onItsWay.method = "POST";
    onItsWay.action = StandInFault::Action::hold;
    standIn_->addFault(onItsWay);
    QCoro::Task<> pushing = b->engine->syncNow();
    ASSERT_TRUE(waitUntil([&] { return standIn_->heldCount() == 1; }));
    runTask(c.later(*b, id));
    standIn_->releaseHeld();
    runTask(std::move(pushing));
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("patient_alerts"), id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("severity", std::string()), "critical") << "the stale change was refused";
    if (c.removed) {
      EXPECT_EQ(server->value("deleted", Json()), Json(true)) << "the later removal landed";
    } else {
      EXPECT_EQ(server->value("label", std::string()), "Allergy: penicillin") << "the later change of the label landed";
    }
    for (AlertsDevice* device : {device_.get(), b.get()}) {
      const std::optional<PatientAlert> alert = device->alert(id);
      if (c.removed) {
        EXPECT_FALSE(alert) << "the removed alert came back";
      } else {
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->severity, QStringLiteral("critical"));
        EXPECT_EQ(alert->label, QStringLiteral("Allergy: penicillin"));
      }
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// A removal sent whole names no columns: the patient removed while a stale
// edit of them was on its way is kept, named as a removal, and stays removed
// on every device and the server (dropped with the refused edit, the patient
// came back and nothing waited in the outbox).
TEST_F(StaleRefusalTest, APatientRemovedAfterARefusedEditStaysRemoved) {
  auto b = newDevice(QStringLiteral("owner-laptop"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-2");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.phoneNumber = QStringLiteral("09120000001");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  b->sync();
  ASSERT_TRUE(runTask(b->patients->getPatientById(sara.id)));

  // A third device, its clock a minute fast, changes the phone.
  Json changed = *standIn_->row(QStringLiteral("patients"), sara.id);
  changed["phone_number"] = "09120000002";
  changed["updated_at"] = SyncDate::toIso(SyncClock::now().add(std::chrono::seconds(60)));
  changed["changed_columns"] = Json::array({"phone_number"});
  runTask(device_->client->rest().upsert(QStringLiteral("patients"), Json::array({changed})));

  // The second device changes the phone from its older copy (stale on the
  // server) and, while that is on its way, removes the patient.
  Patient edited = *runTask(b->patients->getPatientById(sara.id));
  edited.phoneNumber = QStringLiteral("09120000003");
  runTask(b->patients->savePatient(edited, true));
  StandInFault onItsWay;
  onItsWay.path = QStringLiteral("/rest/v1/patients");
  onItsWay.method = "POST";
  onItsWay.action = StandInFault::Action::hold;
  standIn_->addFault(onItsWay);
  QCoro::Task<> pushing = b->engine->syncNow();
  ASSERT_TRUE(waitUntil([&] { return standIn_->heldCount() == 1; }));
  runTask(b->patients->deletePatient(sara.id));
  standIn_->releaseHeld();
  runTask(std::move(pushing));
  b->sync();
  device_->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("patients"), sara.id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("deleted", Json()), Json(true)) << "the later removal landed";
  EXPECT_EQ(server->value("phone_number", std::string()), "09120000002") << "the stale edit was refused";
  for (AlertsDevice* device : {device_.get(), b.get()}) {
    EXPECT_FALSE(runTask(device->patients->getPatientById(sara.id))) << "the removed patient came back";
    EXPECT_EQ(device->outboxCount(), 0);
  }
}

}  // namespace
}  // namespace qiv::test
