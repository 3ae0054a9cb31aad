#include "data/ledger/offline_receipt_print_repository.h"

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "domain/entities/entity_json.h"
#include "data/local/database.h"
#include "data/local/tables/receipt_prints_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"

#include <QUuid>

// Work for the database thread and the engine's tasks are named before they
// are awaited: GCC 12 destroys temporaries of a co_await expression twice.

namespace qiv {
namespace {

QString remoteTable() { return QString::fromLatin1(ReceiptPrintRepository::kRemoteTable); }

QCoro::Task<> applyWhileAlive(std::weak_ptr<bool> alive, OfflineReceiptPrintRepository* repository, Json row) {
  if (alive.expired()) co_return;
  auto applying = repository->applyRemote(std::move(row));
  co_await std::move(applying);
}

}  // namespace

OfflineReceiptPrintRepository::OfflineReceiptPrintRepository(Database& db, SyncEngine& engine, ClinicSession& session)
    : db_(db), engine_(engine), session_(session) {
  std::weak_ptr<bool> alive = alive_;
  engine_.registerHandler(std::make_shared<FunctionSyncHandler>(remoteTable(), [this, alive](Json row) {
    return applyWhileAlive(alive, this, std::move(row));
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
  engine_.assertCanWrite(table);
  ReceiptPrintRow row;
  row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  row.ledgerEntryId = std::move(ledgerEntryId);
  row.printedAt = printedAt;
  row.printedBy = session_.userId;
  row.clinicId = session_.clinicId;
  row.updatedAt = SyncClock::now();
  row.deleted = false;
  // Every print is a row of its own; nothing is ever written over.
  std::function<void(Connection&)> localWrite = [row](Connection& c) { c.insert(row); };
  auto queued = engine_.enqueueUpsert(table, row.id, wirePayload(row), std::move(localWrite));
  co_await std::move(queued);
}

QCoro::Task<std::optional<DateTime>> OfflineReceiptPrintRepository::firstPrintOf(QString ledgerEntryId) {
  auto work = [ledgerEntryId = std::move(ledgerEntryId)](Connection& c) -> std::optional<DateTime> {
    const auto first = c.selectOne<ReceiptPrintsTable>(
        QStringLiteral("WHERE ledger_entry_id = ? AND deleted = 0 ORDER BY printed_at LIMIT 1"), {ledgerEntryId});
    if (!first) return std::nullopt;
    return first->printedAt;
  };
  auto reading = db_.run(std::move(work));
  co_return co_await std::move(reading);
}

QCoro::Task<> OfflineReceiptPrintRepository::applyRemote(Json row) {
  const QString id = jsonString(row, "id");
  if (id.isEmpty()) co_return;  // nothing to key a print by
  if (jsonFlag(row, "__deleted")) {
    auto work = [id](Connection& c) { c.deleteWhere<ReceiptPrintsTable>(QStringLiteral("id = ?"), {id}); };
    auto deleting = db_.run(std::move(work));
    co_await std::move(deleting);
    co_return;
  }
  const DateTime now = DateTime::now();
  ReceiptPrintRow incoming;
  incoming.id = id;
  incoming.ledgerEntryId = jsonString(row, "ledger_entry_id");
  incoming.printedAt = jsonOptInstant(row, "printed_at").value_or(now);
  incoming.printedBy = jsonOptString(row, "printed_by");
  incoming.clinicId = jsonString(row, "clinic_id", session_.clinicId);
  incoming.updatedAt = jsonOptInstant(row, "updated_at").value_or(now);
  incoming.deleted = jsonFlag(row, "deleted");
  // Prints never change: a row this device holds already stays as it is.
  auto work = [incoming](Connection& c) { c.insert(incoming, InsertMode::orIgnore); };
  auto inserting = db_.run(std::move(work));
  co_await std::move(inserting);
}

}  // namespace qiv
