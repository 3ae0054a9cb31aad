// Two devices of one clinic and the local backend, each with its own
// encrypted store: a patient archived (or kept from the assistant) on one
// device stays so when the other, from its older copy, saves the patient's
// details; both changes hold on the server and on both devices.

#include "data/local/connection.h"
#include "data/local/tables/patients_table.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

using PatientTwoDevicesTest = PatientFixture;

// One device's change of one column, and another device's edit of the
// patient's details from a copy that predates it.
struct CrossedPatientEdits {
  const char* name;
  std::function<void(OfflinePatientRepository&, const QString& id)> first;
  const char* firstColumn;
  Json firstValue;
  std::function<void(Patient&)> edit;
  const char* editColumn;
  Json editValue;
};

TEST_F(PatientTwoDevicesTest, OneDevicesChangeOfAPatientSurvivesAnotherDevicesSaveFromAnOlderCopy) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  const auto archive = [](OfflinePatientRepository& r, const QString& id) {
    runTask(r.setStatus(id, PatientStatus::archived));
  };
  const std::vector<CrossedPatientEdits> cases = {
      {"archived, then a new phone", archive, "status", Json("archived"),
       [](Patient& p) { p.phoneNumber = QStringLiteral("09121234567"); }, "phone_number", Json("09121234567")},
      {"archived, then a new last name", archive, "status", Json("archived"),
       [](Patient& p) { p.lastName = QStringLiteral("Zand-Karimi"); }, "last_name", Json("Zand-Karimi")},
      {"kept from the assistant, then a new email",
       [](OfflinePatientRepository& r, const QString& id) { runTask(r.setNoAiAssistant(id, true)); }, "no_ai_assistant",
       Json(true), [](Patient& p) { p.email = QStringLiteral("sara@example.test"); }, "email",
       Json("sara@example.test")},
  };
  int n = 0;
  for (const CrossedPatientEdits& crossed : cases) {
    SCOPED_TRACE(crossed.name);
    const QString id = QStringLiteral("p-%1").arg(++n);
    runTask(device_->patients->savePatient(patient(id, QStringLiteral("Sara"), QStringLiteral("Zand")), false));
    device_->sync();
    b->sync();
    const std::optional<Patient> copy = runTask(b->patients->getPatientById(id));
    ASSERT_TRUE(copy);

    crossed.first(*device_->patients, id);
    device_->sync();
    Patient edited = *copy;
    crossed.edit(edited);
    runTask(b->patients->savePatient(edited, true));
    b->sync();
    device_->sync();
    b->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("patients"), id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(crossed.firstColumn, Json()), crossed.firstValue) << server->dump();
    EXPECT_EQ(server->value(crossed.editColumn, Json()), crossed.editValue) << server->dump();
    for (PatientDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device->session.userId.value_or(QString()).toStdString());
      const auto row =
          device->run([id](Connection& c) { return c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ?"), {id}); });
      ASSERT_TRUE(row);
      const Json wire = row->toWire();
      EXPECT_EQ(wire.value(crossed.firstColumn, Json()), crossed.firstValue);
      EXPECT_EQ(wire.value(crossed.editColumn, Json()), crossed.editValue);
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
