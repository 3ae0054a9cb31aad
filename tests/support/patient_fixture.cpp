/*
 * Builds the four patient repositories on the database, sync engine and session that the base
 * device has set up, and takes them down again before that base goes. It also makes minimal
 * patient records for tests to save.
 */
#include "support/patient_fixture.h"

namespace qiv::test {

PatientDevice::PatientDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                             UserRole role, int clientRelease)
    : SyncedDevice(storePath, standIn, member, role, clientRelease) {
  patients =
      std::make_unique<OfflinePatientRepository>(*db, *engine, session, *permissions, PatientSeatSync::of(*engine));
  families = std::make_unique<OfflineFamilyRepository>(*db, *engine, session, *permissions);
  tags = std::make_unique<OfflinePatientTagRepository>(*db, *engine, session, *permissions);
  contactPrefs = std::make_unique<OfflinePatientContactPrefsRepository>(*db, *engine, session, *permissions);
}

PatientDevice::~PatientDevice() {
  // Stopped while the repositories still exist; they then go in reverse order of their making.
  stop();
  contactPrefs.reset();
  tags.reset();
  families.reset();
  patients.reset();
}

Patient PatientFixture::patient(const QString& id, const QString& first, const QString& last) {
  Patient p;
  p.id = id;
  p.firstName = first;
  p.lastName = last;
  // Cut to whole seconds: a time ending in 5.678 s is kept as 5.000 s.
  p.createdAt = DateTime::fromMicrosecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000000);
  return p;
}

}  // namespace qiv::test
