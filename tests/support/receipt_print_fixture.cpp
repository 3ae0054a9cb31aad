/*
 * Adds the receipt print log to a synced device and reads its stored rows back for tests to check.
 */
#include "support/receipt_print_fixture.h"

#include "data/local/connection.h"

namespace qiv::test {

ReceiptPrintDevice::ReceiptPrintDevice(const QString& storePath, BackendStandIn& standIn,
                                       const BackendStandIn::Account& member, UserRole role)
    : SyncedDevice(storePath, standIn, member, role) {
  log = std::make_unique<OfflineReceiptPrintRepository>(*db, *engine, session);
}

ReceiptPrintDevice::~ReceiptPrintDevice() {
  stop();
  log.reset();
}

std::vector<ReceiptPrintRow> ReceiptPrintDevice::prints() {
  // The id settles the order of prints made at the same time, so results are repeatable.
  return run([](Connection& c) { return c.selectRows<ReceiptPrintsTable>(QStringLiteral("ORDER BY printed_at, id")); });
}

}  // namespace qiv::test
