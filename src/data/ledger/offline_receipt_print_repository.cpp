/*
 * Logs receipt prints locally, queues them for sync and answers when a receipt was first printed.
 * Prints made here and prints pulled from other devices land in the same table, so the answer
 * covers both.
 */
#include "data/ledger/offline_receipt_print_repository.h"

#include "core/utils/new_uuid.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/receipt_prints_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <QUuid>

namespace qiv {
namespace {

QString receiptsRemoteTable() { return QString::fromLatin1(ReceiptPrintRepository::kRemoteTable); }

}  // namespace

OfflineReceiptPrintRepository::OfflineReceiptPrintRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(receiptsRemoteTable(), [](Connection& c, const Json& row) {
        // A removal notice is handled by id alone, before the row is read as a print, and takes
        // the local row out for good instead of flagging it.
        if (jsonFlag(row, "__deleted")) {
          c.deleteWhere<ReceiptPrintsTable>(QStringLiteral("id = ?"), {jsonString(row, "id")});
          return;
        }
        // Prints never change: a row this device holds already stays as it is.
        c.insert(ReceiptPrintsCompanion::fromWire(row), InsertMode::orIgnore);
      }));
}

OfflineReceiptPrintRepository::~OfflineReceiptPrintRepository() = default;

QCoro::Task<> OfflineReceiptPrintRepository::recordPrint(QString ledgerEntryId, DateTime printedAt) {
  const QString table = receiptsRemoteTable();
  // Comes first, so a refused write stops before an id is made or anything is queued.
  sync_.assertCanWrite(table);
  ReceiptPrintRow row;
  // A fresh id for each call: printing one payment's receipt twice leaves two rows with the same
  // ledger entry id.
  row.id = newUuid();
  row.ledgerEntryId = std::move(ledgerEntryId);
  row.printedAt = printedAt;
  row.printedBy = session_.userId;
  row.clinicId = session_.clinicId;
  row.updatedAt = SyncClock::now();
  row.deleted = false;
  // Every print is a row of its own; nothing is ever written over.
  co_await sync_.enqueueUpsert(table, row.id, row.toWire(), [row](Connection& c) { c.insert(row); });
}

QCoro::Task<std::optional<DateTime>> OfflineReceiptPrintRepository::firstPrintOf(QString ledgerEntryId) {
  co_return co_await db_.run([ledgerEntryId](Connection& c) -> std::optional<DateTime> {
    // Sorted by print time, not by arrival. If a print of 10:05 is stored first and one of 09:40
    // is pulled later, the answer becomes 09:40.
    const auto first = c.selectOne<ReceiptPrintsTable>(
        QStringLiteral("WHERE ledger_entry_id = ? AND deleted = 0 ORDER BY printed_at LIMIT 1"), {ledgerEntryId});
    if (!first) return std::nullopt;
    return first->printedAt;
  });
}

}  // namespace qiv
