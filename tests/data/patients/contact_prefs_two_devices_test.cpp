// Two devices of one clinic and the local backend, each with its own
// encrypted store: a patient's contact preference changed on one device
// stays when the other, not having pulled it, changes another preference, on
// the server and on both devices. The second save still carries the value it
// holds of the first one's column, and names only its own in
// "changed_columns".

#include "data/local/connection.h"
#include "data/local/tables/patient_contact_prefs_table.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

using ContactPrefsTwoDevicesTest = PatientFixture;

// What the second device changes, having not pulled the first one's stop.
struct LatePreferenceChange {
  const char* name;
  std::function<void(PatientContactPrefs&)> change;
  const char* column;  // the wire column it changes
  Json value;          // and the value it leaves there
};

TEST_F(ContactPrefsTwoDevicesTest, AStopToAllContactSurvivesAnotherDevicesLaterChangeOfOtherPreferences) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  const std::vector<LatePreferenceChange> changes = {
      {"the language", [](PatientContactPrefs& p) { p.language = QStringLiteral("en"); }, "language", Json("en")},
      {"the channel", [](PatientContactPrefs& p) { p.preferredChannel = MessageChannel::sms; }, "preferred_channel",
       Json("sms")},
      {"reminders off", [](PatientContactPrefs& p) { p.remindersOff = true; }, "reminders_off", Json(true)},
  };
  int n = 0;
  for (const LatePreferenceChange& late : changes) {
    SCOPED_TRACE(late.name);
    const QString id = QStringLiteral("p-%1").arg(++n);
    runTask(device_->patients->savePatient(patient(id, QStringLiteral("Sara"), QStringLiteral("Zand")), false));
    PatientContactPrefs first = runTask(device_->contactPrefs->getFor(id));
    PatientContactPrefs fa = first;
    fa.language = QStringLiteral("fa");
    runTask(device_->contactPrefs->save(fa, first));
    device_->sync();
    b->sync();
    const PatientContactPrefs seenByB = runTask(b->contactPrefs->getFor(id));
    ASSERT_EQ(seenByB.language, QStringLiteral("fa"));

    PatientContactPrefs stop = fa;
    stop.doNotContact = true;
    runTask(device_->contactPrefs->save(stop, fa));
    device_->sync();
    PatientContactPrefs changed = seenByB;
    late.change(changed);
    runTask(b->contactPrefs->save(changed, seenByB));
    ASSERT_EQ(b->queued(QStringLiteral("patient_contact_prefs")).back().value("do_not_contact", Json()), Json(false))
        << "the change carries the stop as this device still has it";
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("patient_contact_prefs"), id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("do_not_contact", Json()), Json(true));
    EXPECT_EQ(server->value(late.column, Json()), late.value);
    for (PatientDevice* device : {device_.get(), b.get()}) {
      const auto row = device->run([id](Connection& c) {
        return c.selectOne<PatientContactPrefsTableTable>(QStringLiteral("WHERE id = ?"), {id});
      });
      ASSERT_TRUE(row);
      const Json stored = OfflinePatientContactPrefsRepository::payloadOf(*row, {});
      EXPECT_EQ(stored.value("do_not_contact", Json()), Json(true))
          << "on " << device->session.userId.value_or(QString()).toStdString();
      EXPECT_EQ(stored.value(late.column, Json()), late.value);
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
