/*
 * Keeps household rows in the local `families` table and queues changes to them for sync. Pulled
 * rows enter through applyPulledFamily, which the constructor registers as the handler; reads and
 * watches answer from the local table. saveFamily and deleteFamily queue one payload along with a
 * callback that makes the matching local change. Head changes, creation and its undo go through
 * writeAsOneUnit: a reader takes a snapshot, and a planner turns it into a result, the rows to
 * queue and one local write. The permission check is obtained up front and required inside the
 * write callback, before any row changes.
 */
#include "data/patients/offline_family_repository.h"
#include "data/sync/pulled_row_start.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/watched_query.h"
#include "data/patients/household_unit.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {

// One string serves as the sync table name and as the table name the watched queries listen for,
// so a change here moves both.
const QString OfflineFamilyRepository::kRemoteTable = QStringLiteral("families");

namespace {

constexpr Capability kFamilyWrite = Capability::patientRecordsWrite;

// Finds the row even when it is flagged deleted, which stateOf and the pull handler need in order
// to tell a deleted household from one this device does not hold.
std::optional<FamilyRow> anyFamily(Connection& c, const QString& id) {
  return c.selectOne<FamiliesTable>(QStringLiteral("WHERE id = ?"), {id});
}

// A household flagged deleted reads as none here, exactly like an unknown id; callers that must
// tell the two apart use familyRowState.
std::optional<Family> liveFamily(Connection& c, const QString& id) {
  const auto row = c.selectOne<FamiliesTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {id});
  if (!row) return std::nullopt;
  return Family{row->id, row->headOfHouseholdPatientId, row->createdAt};
}

// No row and a row with the deleted flag set give different answers: the first means nothing is
// held under that id, the second that a deletion is on record.
FamilyRowState stateOf(const std::optional<FamilyRow>& row) {
  if (!row) return FamilyRowState::missing;
  return row->deleted ? FamilyRowState::deleted : FamilyRowState::live;
}

// Runs as the sync handler for one row. A row without a text id throws, one without a usable stamp
// is logged and skipped, and one older than what was already taken is dropped silently; anything
// else is upserted.
void applyPulledFamily(Connection& c, const Json& row) {
  const auto idIt = row.find("id");
  if (idIt == row.end() || !idIt->is_string()) throw AppException(QStringLiteral("a pulled household has no text id"));
  const QString id = QString::fromStdString(idIt->get<std::string>());
  // This marker removes the row outright, before any stamp is looked at. An ordinary `deleted`
  // column goes through the upsert below instead and leaves a flagged row behind.
  if (jsonFlag(row, "__deleted")) {
    c.deleteWhere<FamiliesTable>(QStringLiteral("id = ?"), {id});
    return;
  }
  const auto updatedAt = SyncDate::parse(row.contains("updated_at") ? row["updated_at"] : Json());
  if (!updatedAt) {
    // A missing stamp is never filled in with this device's time.
    AppLogger::warning(QStringLiteral("Families"), QStringLiteral("pulled household without updated_at skipped"));
    return;
  }
  // Deleted rows count as stored too, so an older pulled copy cannot bring a household back to
  // life over a newer deletion.
  const auto stored = anyFamily(c, id);
  if (stored && pulled_stamps::olderThanTaken(c, FamiliesTable::info().sqlName(), id, *updatedAt)) return;
  FamiliesCompanion change = FamiliesCompanion::fromWire(row);
  change.id = id;
  // Set explicitly after fromWire, so the column is part of the write even when the pulled row has
  // no head.
  change.headOfHouseholdPatientId = jsonOptString(row, "head_of_household_patient_id");
  // Absent is not zero: the column is left out of the upsert, so a balance already stored stays as
  // it is whatever the pulled row carried.
  change.accountBalance = Value<double>::absent();
  change.updatedAt = *updatedAt;
  // A missing or null creation time falls back to the stored one, and for a household new to this
  // device to the row's own update stamp.
  if (!change.createdAt.isPresent() || !change.createdAt.value())
    change.createdAt = stored ? stored->createdAt : *updatedAt;
  // Null or missing counts as live, so the flag is written as a definite true or false.
  if (!change.deleted.isPresent() || !change.deleted.value()) change.deleted = false;
  c.insertOrUpdate(change);
  // Records the stamp that the olderThanTaken test above compares with on the next pull, so it
  // belongs after the row has been written.
  pulled_stamps::noteTaken(c, FamiliesTable::info().sqlName(), id, *updatedAt);
}

// Announces a value only when it differs from the last one.
class DistinctRowState : public ValueWatch<FamilyRowState> {
 public:
  // Owns the source watch and listens to it. value() is the last state published here, so source
  // results missing, live, live, deleted come out as missing, live, deleted. A source that has no
  // value yet publishes nothing.
  explicit DistinctRowState(std::unique_ptr<ValueWatch<FamilyRowState>> source) : source_(std::move(source)) {
    QObject::connect(source_.get(), &ValueWatchBase::updated, this, [this] {
      const auto& next = source_->value();
      if (next && next != value()) publish(*next);
    });
  }

 private:
  std::unique_ptr<ValueWatch<FamilyRowState>> source_;
};

}  // namespace

OfflineFamilyRepository::OfflineFamilyRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                 Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // From here on, rows pulled for this table go to applyPulledFamily, which needs nothing from the
  // repository itself.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, applyPulledFamily));
}

OfflineFamilyRepository::~OfflineFamilyRepository() = default;

QCoro::Task<std::optional<Family>> OfflineFamilyRepository::getFamily(QString id) {
  co_return co_await db_.run([id](Connection& c) { return liveFamily(c, id); });
}

// The query runs again when the families table changes, and the id is captured by value because
// the watch outlives this call.
std::unique_ptr<ValueWatch<std::optional<Family>>> OfflineFamilyRepository::watchFamily(QString id) {
  return std::make_unique<WatchedQuery<std::optional<Family>>>(db_, QSet<QString>{kRemoteTable},
                                                               [id](Connection& c) { return liveFamily(c, id); });
}

QCoro::Task<FamilyRowState> OfflineFamilyRepository::familyRowState(QString id) {
  co_return co_await db_.run([id](Connection& c) { return stateOf(anyFamily(c, id)); });
}

// Any write to the table reruns the inner query, including writes to other households; the outer
// wrapper keeps those from reaching the listener as repeats of the same state.
std::unique_ptr<ValueWatch<FamilyRowState>> OfflineFamilyRepository::watchFamilyRowState(QString id) {
  return std::make_unique<DistinctRowState>(std::make_unique<WatchedQuery<FamilyRowState>>(
      db_, QSet<QString>{kRemoteTable}, [id](Connection& c) { return stateOf(anyFamily(c, id)); }));
}

// Builds the same change twice, as a companion for the local row and as JSON for the queue. A
// column added to one has to be added to the other, or this device and the remote table will
// differ.
QCoro::Task<> OfflineFamilyRepository::saveFamily(Family family) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  // One stamp for both forms, so the local row and the queued payload carry the same updated_at.
  const DateTime now = SyncClock::now();
  FamiliesCompanion change;
  change.id = family.id;
  change.headOfHouseholdPatientId = family.headOfHouseholdPatientId;
  change.createdAt = family.createdAt;
  change.clinicId = session_.clinicId;
  change.updatedAt = now;
  // Saving also writes the flag as false, so a household held here as deleted becomes live again.
  change.deleted = false;
  Json payload = Json::object();
  payload["id"] = family.id;
  payload["head_of_household_patient_id"] = jsonOpt(family.headOfHouseholdPatientId);
  payload["created_at"] = SyncDate::toIso(family.createdAt);
  payload["clinic_id"] = session_.clinicId;
  payload["updated_at"] = SyncDate::toIso(now);
  payload["deleted"] = false;
  // A household this device holds goes naming what the save changes of it.
  const auto held = co_await db_.run([id = family.id](Connection& c) { return anyFamily(c, id); });
  if (held) {
    // The baseline starts as a copy of the payload and takes back just the three values that may
    // differ. With held head A and saved head B, and the rest equal, the comparison finds the head
    // column alone; clinic_id and updated_at are equal on both sides.
    Json read = payload;
    read["head_of_household_patient_id"] = jsonOpt(held->headOfHouseholdPatientId);
    read["created_at"] = SyncDate::toIso(held->createdAt);
    read["deleted"] = held->deleted;
    payload = withChangedColumns(std::move(payload), read);
  }
  // The callback holds the local half of the save. The permission is required inside it, so it is
  // tested at the moment of writing and not just when the save began.
  co_await sync_.enqueueUpsert(kRemoteTable, family.id, payload, [check, change](Connection& c) {
    check.require(c, kFamilyWrite);
    c.insertOrUpdate(change);
  });
}

QCoro::Task<std::optional<FamilyHeadChange>> OfflineFamilyRepository::setHead(QString familyId,
                                                                              std::optional<QString> headId) {
  co_return co_await writeHead(db_, sync_, permissions_.writeCheck(), familyId, headId);
}

QCoro::Task<std::optional<FamilyHeadChange>> OfflineFamilyRepository::writeHead(Database& db, SyncContract& sync,
                                                                                WriteCheck check, QString familyId,
                                                                                std::optional<QString> headId) {
  sync.assertCanWrite(kRemoteTable);
  // An empty id is treated as no head, which makes an empty string and nullopt the same request:
  // clear the head.
  const std::optional<QString> asked = nonEmptyId(headId);
  // The household and the new head's membership are read again inside the
  // unit that writes: a move or pull in between plans the write anew.
  struct Seen {
    // `member` stays false when no head is asked for, so the planner must test `asked` before it
    // reads anything into it.
    std::optional<FamilyRow> family;
    bool member = false;
    bool operator==(const Seen&) const = default;
  };
  using Result = std::optional<FamilyHeadChange>;
  const DateTime now = SyncClock::now();
  co_return co_await writeAsOneUnit<Seen, Result>(
      db, sync, kRemoteTable,
      [familyId, asked](Connection& c) {
        Seen seen;
        seen.family = c.selectOne<FamiliesTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {familyId});
        if (asked)
          seen.member = c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients WHERE id = ? AND family_id = ? "
                                                "AND deleted = 0"),
                                 {*asked, familyId})
                            .toInteger() > 0;
        return seen;
      },
      [check, familyId, asked, now](const Seen& seen) {
        // A plan left as constructed has an empty result, no rows and no write, which is how a
        // refusal is reported.
        UnitPlan<Result> plan;
        // Only a live member of a live household can head it.
        if (!seen.family || (asked && !seen.member)) return plan;
        const FamilyHeadChange change{familyId, nonEmptyId(seen.family->headOfHouseholdPatientId), asked};
        plan.result = change;
        // The caller still gets the change back, with equal old and new heads, but nothing is
        // queued or stamped. Head A asked for again on a household headed by A ends here.
        if (!change.changed()) return plan;
        plan.rows.push_back(queuedRow(kRemoteTable, familyId, familyHeadPayload(*seen.family, asked, now)));
        plan.write = [check, familyId, asked, now](Connection& c) {
          // The check is given the new head's id, or an empty string when the head is being
          // cleared.
          check.require(c, kFamilyWrite, asked.value_or(QString()));
          c.update(familyHeadChange(familyId, asked, now));
        };
        return plan;
      });
}

// Flags the household as deleted and keeps its row. The patients' family_id is not touched here,
// so members go on pointing at the deleted household.
QCoro::Task<> OfflineFamilyRepository::deleteFamily(QString id) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  const Json payload = familyDeletePayload(id, session_.clinicId, now);
  co_await sync_.enqueueUpsert(kRemoteTable, id, payload, [check, id, now](Connection& c) {
    check.require(c, kFamilyWrite);
    FamiliesCompanion change;
    change.id = id;
    change.updatedAt = now;
    change.deleted = true;
    // An update, not an upsert: the companion holds no head or creation time, so it could not
    // stand as a row of its own.
    c.update(change);
  });
}

namespace {

// What creating a household and taking it back read: the live patient, the
// household row and its live members.
struct CreateSnapshot {
  // Equality covers all three parts, so a change to the patient, the household or its member list
  // makes two snapshots differ.
  std::optional<PatientRow> patient;
  std::optional<FamilyRow> family;
  QStringList members;
  friend bool operator==(const CreateSnapshot&, const CreateSnapshot&) = default;
};

CreateSnapshot readCreate(Connection& c, const QString& patientId, const QString& familyId) {
  return {c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {patientId}),
          anyFamily(c, familyId), liveMemberIds(c, familyId)};
}

const QString kPatients = QStringLiteral("patients");

}  // namespace

// Makes the household with the patient as its head and puts the patient into it, in one unit. The
// result is none, with nothing queued, when the patient is gone or already has a household.
QCoro::Task<std::optional<FamilyMove>> OfflineFamilyRepository::createFamily(Family family, QString patientId) {
  sync_.assertCanWrite(kRemoteTable);
  // Both tables are written, so both are tested before any work starts.
  sync_.assertCanWrite(kPatients);
  const WriteCheck check = permissions_.writeCheck();
  const QString clinicId = session_.clinicId;
  const QString familyId = family.id;
  using Plan = UnitPlan<std::optional<FamilyMove>>;
  co_return co_await writeAsOneUnit<CreateSnapshot, std::optional<FamilyMove>>(
      db_, sync_, kRemoteTable, [patientId, familyId](Connection& c) { return readCreate(c, patientId, familyId); },
      [check, family, patientId, clinicId](const CreateSnapshot& s) -> Plan {
        // Gone, or put into a household meanwhile (here or on another device).
        if (!s.patient || nonEmptyId(s.patient->familyId)) return {std::nullopt, {}, {}};
        // Taken inside the planner, so a plan made anew gets its own stamp, shared by the
        // household row, the patient row and both payloads.
        const DateTime now = SyncClock::now();
        FamiliesCompanion row;
        row.id = family.id;
        row.headOfHouseholdPatientId = patientId;
        row.createdAt = family.createdAt;
        row.clinicId = clinicId;
        row.updatedAt = now;
        row.deleted = false;
        Json payload = Json::object();
        payload["id"] = family.id;
        payload["head_of_household_patient_id"] = patientId;
        payload["created_at"] = SyncDate::toIso(family.createdAt);
        payload["clinic_id"] = clinicId;
        payload["updated_at"] = SyncDate::toIso(now);
        payload["deleted"] = false;
        const std::optional<QString> target = family.id;
        // Records a move from no household into the new one. undoCreateFamily reads it back:
        // toFamilyId says what to take apart and fromFamilyId where the patient returns to.
        Plan plan{FamilyMove{patientId, std::nullopt, target, false, std::nullopt}, {}, {}};
        // The household is queued ahead of the patient row that refers to it.
        plan.rows.push_back(queuedRow(kRemoteTable, family.id, std::move(payload)));
        plan.rows.push_back(queuedRow(kPatients, patientId, patientFamilyPayload(*s.patient, target, now)));
        plan.write = [check, row, patientId, target, now](Connection& c) {
          check.require(c, kFamilyWrite, patientId);
          c.insertOrUpdate(row);
          c.update(patientFamilyChange(patientId, target, now));
        };
        return plan;
      });
}

// Returns true when the patient was taken out again, and false with nothing written when the
// patient is gone or no longer in that household.
QCoro::Task<bool> OfflineFamilyRepository::undoCreateFamily(FamilyMove move) {
  if (!move.toFamilyId) co_return false;
  sync_.assertCanWrite(kRemoteTable);
  sync_.assertCanWrite(kPatients);
  const WriteCheck check = permissions_.writeCheck();
  const QString clinicId = session_.clinicId;
  const QString familyId = *move.toFamilyId;
  const QString patientId = move.patientId;
  using Plan = UnitPlan<bool>;
  co_return co_await writeAsOneUnit<CreateSnapshot, bool>(
      db_, sync_, kRemoteTable, [patientId, familyId](Connection& c) { return readCreate(c, patientId, familyId); },
      [check, move, familyId, patientId, clinicId](const CreateSnapshot& s) -> Plan {
        // This also covers a patient with no household at all, since an empty optional differs
        // from any id.
        if (!s.patient || nonEmptyId(s.patient->familyId) != familyId) return {false, {}, {}};
        const DateTime now = SyncClock::now();
        const std::optional<QString> back = move.fromFamilyId;
        // Someone else joined since: the household stays, without this patient as its head.
        const bool empty = s.members == QStringList{patientId};
        // Members [P] make the household empty and it is deleted; members [P, Q] keep it, and its
        // head is cleared only if that head is still P. If Q has become the head meanwhile, the
        // household row is left alone.
        const bool clearHead =
            !empty && s.family && !s.family->deleted && nonEmptyId(s.family->headOfHouseholdPatientId) == patientId;
        Plan plan{true, {}, {}};
        plan.rows.push_back(queuedRow(kPatients, patientId, patientFamilyPayload(*s.patient, back, now)));
        if (empty) plan.rows.push_back(queuedRow(kRemoteTable, familyId, familyDeletePayload(familyId, clinicId, now)));
        else if (clearHead)
          plan.rows.push_back(queuedRow(kRemoteTable, familyId, familyHeadPayload(*s.family, std::nullopt, now)));
        // Mirrors the queued rows one for one: the patient first, then the same branch on `empty`
        // and `clearHead`. The two must keep the same conditions, or the queue and the local
        // tables drift apart.
        plan.write = [check, patientId, familyId, back, empty, clearHead, now](Connection& c) {
          check.require(c, kFamilyWrite, patientId);
          c.update(patientFamilyChange(patientId, back, now));
          if (empty) c.update(familyDeleteChange(familyId, now));
          else if (clearHead) c.update(familyHeadChange(familyId, std::nullopt, now));
        };
        return plan;
      });
}

}  // namespace qiv
