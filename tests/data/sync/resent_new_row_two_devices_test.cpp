// Two desks of a clinic over the local backend. The front desk, its clock
// minutes fast, saves a new patient; the server stores her, with its own
// author and a making time set back to its clock, and the answer is lost on
// the way back. The desk sends the same new row whole again: the server takes
// it as landed, answering as the first time, nothing of it is refused, held
// or told, and both desks hold the patient as the server does.

#include "core/utils/device_zone.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_snapshot.h"
#include "data/sync/take_backs.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class ResentNewRowTwoDevicesTest : public PatientFixture {
 protected:
  DeviceZone tehran_{"Asia/Tehran"};
};

TEST_F(ResentNewRowTwoDevicesTest, ANewRowSentAgainAfterItsAnswerWasLostLandsAsTheFirstTime) {
  auto other = newDevice(QStringLiteral("surgery"),
                         standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                             QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                         UserRole::dentist);
  device_->sync();
  other->sync();
  struct ClockBack {
    ~ClockBack() { SyncClock::setOffset(std::nullopt); }
  } clockBack;
  SyncClock::setOffset(-std::chrono::minutes(3));
  const QString id = QStringLiteral("p-resent");
  // Made at the desk's own time, past the server's.
  Patient reza = patient(id, QStringLiteral("Reza"), QStringLiteral("Amini"));
  reza.createdAt = SyncClock::now();
  runTask(device_->patients->savePatient(reza, false));
  standIn_->keepWriteLog(true);
  standIn_->addFault(StandInFault{
      .path = QStringLiteral("/rest/v1/patients"), .rowId = id, .action = StandInFault::Action::applyThenDrop});
  device_->sync();
  ASSERT_TRUE(standIn_->row(QStringLiteral("patients"), id)) << "the server stored her before its answer was lost";
  device_->sync();
  SyncClock::setOffset(std::nullopt);
  other->sync();

  std::vector<int> answers;
  for (const StandInWriteRecord& w : standIn_->writeLog())
    if (w.table == u"patients" && w.sent.dump().find(id.toStdString()) != std::string::npos)
      answers.push_back(w.status);
  ASSERT_EQ(answers.size(), 2u) << "sent, and sent again after its answer was lost";
  EXPECT_EQ(answers[1], answers[0]) << "the resend is answered as the first time";
  EXPECT_EQ(device_->outboxCount(), 0);
  EXPECT_EQ(device_->engine->snapshot().heldCause, HeldCause::none);
  EXPECT_TRUE(runTask(device_->engine->takenBackChanges()).empty()) << "nothing of hers was refused";
  const std::optional<Json> there = standIn_->row(QStringLiteral("patients"), id);
  ASSERT_TRUE(there);
  EXPECT_EQ(there->value("first_name", Json()), Json("Reza"));
  EXPECT_EQ(there->value("created_by", Json()), Json(owner_.userId)) << there->dump();
  for (PatientDevice* desk : {device_.get(), other.get()}) {
    SCOPED_TRACE(desk == other.get() ? "the surgery's desk" : "the front desk");
    const std::optional<Patient> held = runTask(desk->patients->getPatientById(id));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->firstName, QStringLiteral("Reza"));
    EXPECT_EQ(held->lastName, QStringLiteral("Amini"));
  }
}

}  // namespace
}  // namespace qiv::test
