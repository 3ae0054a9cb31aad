#pragma once

// Devices of one clinic with the real receipt print log (see
// support/synced_device.h).

#include "data/ledger/offline_receipt_print_repository.h"
#include "data/local/tables/receipt_prints_table.h"
#include "support/synced_device.h"

namespace qiv::test {

class ReceiptPrintDevice : public SyncedDevice {
 public:
  ReceiptPrintDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                     UserRole role);
  ~ReceiptPrintDevice() override;

  // Every print row of the store, by print time.
  std::vector<ReceiptPrintRow> prints();

  std::unique_ptr<OfflineReceiptPrintRepository> log;
};

using ReceiptPrintFixture = SyncedDeviceFixture<ReceiptPrintDevice>;

}  // namespace qiv::test
