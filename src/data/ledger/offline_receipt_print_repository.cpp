#include "data/ledger/offline_receipt_print_repository.h"

#include "core/utils/sync_date.h"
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

QString remoteTable() { return QString::fromLatin1(ReceiptPrintRepository::kRemoteTable); }

}  // namespace

OfflineReceiptPrintRepository::OfflineReceiptPrintRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session) {
  ClinicSession* signedIn = &session_;
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(remoteTable(), [signedIn](Connection& c, const Json& row) {
    const QString id = jsonString(row, "id");
    if (id.isEmpty()) return;  // nothing to key a print by
    if (jsonFlag(row, "__deleted")) {
      c.deleteWhere<ReceiptPrintsTable>(QStringLiteral("id = ?"), {id});
      return;
    }
    const DateTime now = DateTime::now();
    ReceiptPrintRow incoming;
    incoming.id = id;
    incoming.ledgerEntryId = jsonString(row, "ledger_entry_id");
    incoming.printedAt = jsonOptInstant(row, "printed_at").value_or(now);
    incoming.printedBy = jsonOptString(row, "printed_by");
    incoming.clinicId = jsonString(row, "clinic_id", signedIn->clinicId);
    incoming.updatedAt = jsonOptInstant(row, "updated_at").value_or(now);
    incoming.deleted = jsonFlag(row, "deleted");
    // Prints never change: a row this device holds already stays as it is.
    c.insert(incoming, InsertMode::orIgnore);
  }));
}

OfflineReceiptPrintRepository::~OfflineReceiptPrintRepository() = default;

Json OfflineReceiptPrintRepository::wirePayload(const ReceiptPrintRow& row) {
  Json out = Json::object();
  out["id"] = row.id;
  out["ledger_entry_id"] = row.ledgerEntryId;
  out["printed_at"] = SyncDate::toIso(row.printedAt);
  out["clinic_id"] = row.clinicId;
  out["updated_at"] = SyncDate::toIso(row.updatedAt);
  out["deleted"] = row.deleted;
  return out;
}

QCoro::Task<> OfflineReceiptPrintRepository::recordPrint(QString ledgerEntryId, DateTime printedAt) {
  const QString table = remoteTable();
  sync_.assertCanWrite(table);
  ReceiptPrintRow row;
  row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  row.ledgerEntryId = std::move(ledgerEntryId);
  row.printedAt = printedAt;
  row.printedBy = session_.userId;
  row.clinicId = session_.clinicId;
  row.updatedAt = SyncClock::now();
  row.deleted = false;
  // Every print is a row of its own; nothing is ever written over.
  co_await sync_.enqueueUpsert(table, row.id, wirePayload(row), [row](Connection& c) { c.insert(row); });
}

QCoro::Task<std::optional<DateTime>> OfflineReceiptPrintRepository::firstPrintOf(QString ledgerEntryId) {
  co_return co_await db_.run([ledgerEntryId](Connection& c) -> std::optional<DateTime> {
    const auto first = c.selectOne<ReceiptPrintsTable>(
        QStringLiteral("WHERE ledger_entry_id = ? AND deleted = 0 ORDER BY printed_at LIMIT 1"), {ledgerEntryId});
    if (!first) return std::nullopt;
    return first->printedAt;
  });
}

}  // namespace qiv
