/*
 * Gives tests a synced device that owns its patient repositories, and a fixture base that works
 * with such devices and can make patient records. The device's constructor fills the repositories
 * and its destructor releases them.
 */
#pragma once

// Devices of one clinic with the real patient register (see
// support/synced_device.h): the four patient repositories.

#include "data/patients/offline_family_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "data/patients/offline_patient_tag_repository.h"
#include "support/synced_device.h"

namespace qiv::test {

class PatientDevice : public SyncedDevice {
 public:
  PatientDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role,
                int clientRelease = BackendConfig{}.clientRelease);
  ~PatientDevice() override;

  // Built from the inherited database and engine by reference, so a test must not keep one beyond
  // its device.
  std::unique_ptr<OfflinePatientRepository> patients;
  std::unique_ptr<OfflineFamilyRepository> families;
  std::unique_ptr<OfflinePatientTagRepository> tags;
  std::unique_ptr<OfflinePatientContactPrefsRepository> contactPrefs;
};

class PatientFixture : public SyncedDeviceFixture<PatientDevice> {
 protected:
  static Patient patient(const QString& id, const QString& first, const QString& last);
};

}  // namespace qiv::test
