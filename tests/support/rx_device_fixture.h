#pragma once

// Devices of one clinic with the real prescription stores (see
// support/synced_device.h).

#include "data/prescriptions/offline_prescription_repository.h"
#include "data/prescriptions/offline_rx_template_repository.h"
#include "support/synced_device.h"

namespace qiv::test {

class RxDevice : public SyncedDevice {
 public:
  RxDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role);
  ~RxDevice() override;

  // Applies one pulled row as the engine would, in a transaction of its own.
  void pull(const Json& row);

  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineRxTemplateRepository> templates;
};

using RxStoreFixture = SyncedDeviceFixture<RxDevice>;

}  // namespace qiv::test
