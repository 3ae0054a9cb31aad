/*
 * Turns pulled rows of patient-submitted intakes into a list of those still open for a patient,
 * and lets staff mark one as attached. Pulled rows arrive through applyRemote, which stores them
 * locally; the one-time read and the watch both go through openIntakes, so they filter and sort
 * alike. markAttached writes the mark to the local row and queues it for the server as one change.
 * Making a form from an intake and marking that intake attached are separate steps here, and
 * neither calls the other.
 */
#include "data/forms/offline_pending_intake_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/forms/form_row_rewrite.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/pending_intakes_table.h"
#include "data/local/watched_query.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "domain/forms/intake_constants.h"

namespace qiv {
namespace {

const QString kPendingTable = QString::fromLatin1(PendingIntakeRepository::kRemoteTable);
const QString kPendingTag = QStringLiteral("Intake");

}  // namespace

OfflinePendingIntakeRepository::OfflinePendingIntakeRepository(Database& db, SyncContract& sync,
                                                               Permissions* permissions)
    : db_(db), sync_(sync), permissions_(permissions) {
  // The handler is given a static function, so it keeps no pointer to this repository.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kPendingTable, &OfflinePendingIntakeRepository::applyRemote));
}

// Only the condition codes are taken from the parse of the stored JSON. The attached and deleted
// flags, the clinic and the update stamp stay behind in the row, so a caller cannot tell from the
// entity whether the intake is still open.
PendingIntake OfflinePendingIntakeRepository::toEntity(const PendingIntakeRow& row) {
  return PendingIntake{.id = row.id,
                       .patientId = row.patientId,
                       .chiefComplaint = row.chiefComplaint,
                       .conditions = IntakeConstants::parseConditions(row.conditionsJson).codes,
                       .medications = row.medications,
                       .allergies = row.allergies,
                       .isSmoker = row.isSmoker,
                       .isPregnant = row.isPregnant,
                       .notes = row.notes,
                       .submittedAt = row.submittedAt};
}

// An intake leaves this list as soon as it is attached or deleted; the rest come latest submission
// first. A patient with none gets an empty list.
QList<PendingIntake> OfflinePendingIntakeRepository::openIntakes(Connection& c, const QString& patientId) {
  QList<PendingIntake> out;
  for (const auto& row : c.selectRows<PendingIntakesTable>(
           QStringLiteral("WHERE patient_id = ? AND attached = 0 AND deleted = 0 ORDER BY submitted_at DESC"),
           {patientId}))
    out.append(toEntity(row));
  return out;
}

QCoro::Task<QList<PendingIntake>> OfflinePendingIntakeRepository::getPendingForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return openIntakes(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<PendingIntake>>> OfflinePendingIntakeRepository::watchPendingForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<PendingIntake>>>(
      db_, QSet<QString>{kPendingTable}, [patientId](Connection& c) { return openIntakes(c, patientId); });
}

// Throws on a row without a usable id, but only logs and skips one that has an id and cannot be
// turned into a change.
void OfflinePendingIntakeRepository::applyRemote(Connection& c, const Json& row) {
  if (const auto id = jsonOptString(row, "id"); !id || id->isEmpty())
    throw std::runtime_error("pulled pending intake without a text id");
  const auto pulled =
      startPulledRow<PendingIntakesTable>(c, row, {kPendingTag, QStringLiteral("pending intake"), {"submitted_at"}});
  // Nothing to write for this row, so the stored one stays as it is.
  if (!pulled) return;
  std::optional<PendingIntakesCompanion> change = PendingIntakesCompanion::fromPulled(row);
  // A row that fails the first reading gets a second one through fromWire, but only when this
  // device already stores the intake. A new intake that fails the first reading is skipped.
  if (!change && pulled->stored) change = PendingIntakesCompanion::fromWire(row);
  if (!change) {
    AppLogger::warning(kPendingTag, QStringLiteral("pulled pending intake ") + pulled->id +
                                        QStringLiteral(" without its patient or clinic skipped"));
    return;
  }
  change->updatedAt = pulled->updatedAt;
  // Once attached here, a row stays attached.
  if (pulled->stored && pulled->stored->attached) change->attached = true;
  pulled->write(c, *change);
}

}  // namespace qiv

namespace qiv {

// The form takes the caller's id and starts out completed, with its creation time set to now; the
// intake's own id and submission time are not carried over.
IntakeForm intakeFormFromPending(const PendingIntake& pending, const QString& id, const DateTime& now) {
  IntakeForm f;
  f.id = id;
  f.patientId = pending.patientId;
  f.chiefComplaint = pending.chiefComplaint;
  f.conditions = pending.conditions;
  f.medications = pending.medications;
  f.allergies = pending.allergies;
  f.isSmoker = pending.isSmoker;
  f.isPregnant = pending.isPregnant;
  f.notes = pending.notes;
  f.status = QStringLiteral("completed");
  f.createdAt = now;
  return f;
}

// Always says attached, whatever the row holds, and takes its update time from the stamp instead
// of the row. A caller that needs the state before the attach has to put the old flag back itself.
Json OfflinePendingIntakeRepository::wire(const PendingIntakeRow& row, const DateTime& stamp) {
  return Json{{"id", row.id},
              {"patient_id", row.patientId},
              {"chief_complaint", row.chiefComplaint},
              {"conditions_json", row.conditionsJson},
              {"medications", row.medications},
              {"allergies", row.allergies},
              {"is_smoker", jsonOpt(row.isSmoker)},
              {"is_pregnant", jsonOpt(row.isPregnant)},
              {"notes", row.notes},
              {"submitted_at", SyncDate::toIso(row.submittedAt)},
              {"attached", true},
              {"clinic_id", row.clinicId},
              {"updated_at", SyncDate::toIso(stamp)},
              {"deleted", row.deleted}};
}

// Write access and permissions are tested before the row is read, so a refused member gets an
// exception even for an unknown id. The row is then read twice: once to build the payload, and
// again inside the write to prove it has not changed in between.
QCoro::Task<> OfflinePendingIntakeRepository::markAttached(QString pendingId) {
  sync_.assertCanWrite(kPendingTable);
  if (!permissions_) throw AccessRefused(Capability::patientRecordsWrite, AccessRefusal::notHeld);
  const WriteCheck check = permissions_->writeCheck();
  const auto read = co_await db_.run([pendingId](Connection& c) {
    return c.selectOne<PendingIntakesTable>(QStringLiteral("WHERE id = ?"), {pendingId});
  });
  // An unknown or already attached intake ends quietly with nothing queued, so a repeated call is
  // harmless.
  if (!read || read->attached) co_return;
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  PendingIntakeRow written = *read;
  written.attached = true;
  written.updatedAt = stamp;
  // The mark alone, over the intake as read.
  Json was = wire(*read, stamp);
  // Both payloads come from the same row and stamp, so this flag is their only difference: for an
  // open intake, was holds false and the new payload true.
  was["attached"] = read->attached;
  co_await sync_.enqueueUpsert(kPendingTable, pendingId, withChangedColumns(wire(*read, stamp), was),
                               [check, was = *read, written](Connection& c) {
                                 // The payload was made of the row as read: it is written only as it was.
                                 if (c.selectOne<PendingIntakesTable>(QStringLiteral("WHERE id = ?"), {was.id}) != was)
                                   throw FormRowChangedMeanwhile();
                                 // Runs before the row is written, so a refusal here leaves the
                                 // intake unattached.
                                 check.requireWithinDoctorScope(c, Capability::patientRecordsWrite, was.patientId);
                                 c.insertOrUpdate(written);
                               });
}

}  // namespace qiv
