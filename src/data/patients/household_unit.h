#pragma once

// One household write as one unit: what it reads is read again inside the
// unit that writes, and when anything of it changed meanwhile (a pull, a
// write of another task) the write is worked out again from the rows as they
// now stand. So the rows of several tables that one action changes (a
// patient's household, the head of the household left, a new household, a
// visit cancelled with a status change) commit together with their outbox
// entries, or nothing does.

// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/database.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/patients_table.h"
#include "data/sync/sync_contract.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class Connection;

template <class Result>
struct UnitPlan {
  Result result;
  std::vector<QueuedUpsert> rows;  // none: nothing to write
  LocalWrite write;
};

// Reads, plans and writes; a read that changed before the unit committed is
// planned again, as every write derived from stored rows is.
template <class Snapshot, class Result>
QCoro::Task<Result> writeAsOneUnit(Database& db, SyncContract& sync, QString remoteTable,
                                   std::function<Snapshot(Connection&)> read,
                                   std::function<UnitPlan<Result>(const Snapshot&)> plan) {
  Database* store = &db;
  SyncContract* queue = &sync;
  co_return co_await whileStoredRowHolds([store, queue, remoteTable, read, plan]() -> QCoro::Task<Result> {
    const Snapshot seen = co_await store->run([read](Connection& c) { return read(c); });
    UnitPlan<Result> planned = plan(seen);
    if (planned.rows.empty()) co_return planned.result;
    co_await queue->enqueueUpserts(remoteTable, std::move(planned.rows),
                                   [read, seen, write = planned.write](Connection& c) {
                                     if (!(read(c) == seen)) throw StoredRowChanged();
                                     write(c);
                                   });
    co_return planned.result;
  });
}

// A queued row of a named table.
QueuedUpsert queuedRow(const QString& remoteTable, const QString& rowId, Json payload);

// The live member ids of a household, in id order.
QStringList liveMemberIds(Connection& c, const std::optional<QString>& familyId);

// A patient's move to another household (none: out of every household).
Json patientFamilyPayload(const PatientRow& patient, const std::optional<QString>& target, const DateTime& now);
PatientsCompanion patientFamilyChange(const QString& patientId, const std::optional<QString>& target,
                                      const DateTime& now);

// A head write of a household row.
Json familyHeadPayload(const FamilyRow& stored, const std::optional<QString>& head, const DateTime& now);
FamiliesCompanion familyHeadChange(const QString& familyId, const std::optional<QString>& head, const DateTime& now);

// A household's soft deletion.
Json familyDeletePayload(const QString& familyId, const QString& clinicId, const DateTime& now);
FamiliesCompanion familyDeleteChange(const QString& familyId, const DateTime& now);

}  // namespace qiv
