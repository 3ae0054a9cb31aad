#include "data/prescriptions/offline_prescription_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/entities/signed_content.h"
#include "domain/prescriptions/rx_status.h"

namespace qiv {
namespace {

const QString kPrescriptionsTable = QString::fromLatin1(PrescriptionRepository::kRemoteTable);
const QString kOfflinePrescriptionRepositoryTag = QStringLiteral("prescription");

std::optional<PrescriptionRow> storedPrescriptionRow(Connection& c, const QString& id) {
  return c.selectOne<PrescriptionsTable>(QStringLiteral("WHERE id = ?"), {id});
}

bool isSigned(const PrescriptionRow& row) { return RxStatus::normalize(row.status) == RxStatus::signedStatus; }

// A live signed row stays as it is, whoever writes.
void refuseOverSigned(Connection& c, const QString& id) {
  const auto stored = storedPrescriptionRow(c, id);
  if (stored && !stored->deleted && isSigned(*stored)) throw SignedPrescriptionRefused();
}

// Who may write a prescription, checked where the write commits: the chart
// write right for some patients or the signing right; a signed one only with
// the signing right; without it, the patient must lie in the dentist scope
// (an undecided scope refuses, retryably).
void requireRxWrite(Connection& c, const MemberRights& rights, const QString& patientId, bool signedRow) {
  const bool signer = rights.can(Capability::rxSign);
  if (!signer && !rights.can(Capability::clinicalChartWrite, {.ignoreScope = true}))
    throw AccessRefused(Capability::clinicalChartWrite, AccessRefusal::notHeld);
  if (signedRow && !signer) throw AccessRefused(Capability::rxSign, AccessRefusal::notHeld);
  if (!signer) WriteCheck(rights).require(c, Capability::clinicalChartWrite, patientId);
}

// The whole row as one change: every column present, nulls included.
PrescriptionsCompanion wholePrescriptionRow(const PrescriptionRow& row) {
  PrescriptionsCompanion c = PrescriptionsCompanion::insert(row.id, row.patientId, row.date, row.medicationsJson,
                                                            row.doctorName, row.clinicId, row.updatedAt);
  c.notes = row.notes;
  c.createdBy = row.createdBy;
  c.imagesJson = row.imagesJson;
  c.status = row.status;
  c.signedAt = row.signedAt;
  c.deleted = row.deleted;
  c.signedBy = row.signedBy;
  return c;
}

}  // namespace

OfflinePrescriptionRepository::OfflinePrescriptionRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kPrescriptionsTable, &OfflinePrescriptionRepository::applyRemote));
}

Prescription OfflinePrescriptionRepository::toEntity(const PrescriptionRow& row) {
  Prescription p;
  p.id = row.id;
  p.patientId = row.patientId;
  p.date = row.date;
  p.medicationsJson = row.medicationsJson;
  p.notes = row.notes;
  p.doctorName = row.doctorName;
  p.createdBy = row.createdBy;
  p.imagesJson = row.imagesJson;
  p.status = row.status;
  p.signedAt = row.signedAt;
  p.signedBy = row.signedBy;
  return p;
}

QList<Prescription> OfflinePrescriptionRepository::livePrescriptions(Connection& c, const QString& patientId) {
  QList<Prescription> out;
  for (const auto& row : c.selectRows<PrescriptionsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY date DESC"), {patientId}))
    out.append(toEntity(row));
  return out;
}

Json OfflinePrescriptionRepository::payloadOf(const PrescriptionRow& row) {
  Json payload = row.toWire();
  payload["images_json"] = encodeRxImagesForSync(decodeRxImages(row.imagesJson));
  return payload;
}

QCoro::Task<QList<Prescription>> OfflinePrescriptionRepository::getPrescriptionsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return livePrescriptions(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<Prescription>>> OfflinePrescriptionRepository::watchPrescriptionsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<Prescription>>>(
      db_, QSet<QString>{kPrescriptionsTable}, [patientId](Connection& c) { return livePrescriptions(c, patientId); });
}

QCoro::Task<std::optional<Prescription>> OfflinePrescriptionRepository::getPrescriptionById(QString id) {
  co_return co_await db_.run([id](Connection& c) -> std::optional<Prescription> {
    const auto row = storedPrescriptionRow(c, id);
    if (!row || row->deleted) return std::nullopt;
    return toEntity(*row);
  });
}

QCoro::Task<> OfflinePrescriptionRepository::savePrescription(Prescription p) {
  co_await save(std::move(p), std::nullopt);
}

QCoro::Task<> OfflinePrescriptionRepository::savePrescriptionEdit(Prescription edited, Prescription opened) {
  co_await save(std::move(edited), std::move(opened));
}

QCoro::Task<> OfflinePrescriptionRepository::save(Prescription p, std::optional<Prescription> opened) {
  sync_.assertCanWrite(kPrescriptionsTable);
  const MemberRights rights = MemberRights::of(session_);
  // The row is written from the caller's copy, which it read earlier: a
  // photo's link recorded since (its upload may end while the script is
  // signed) is kept, and a row that moves between this read and the write is
  // read again, so the write never puts back what the row held before.
  co_await overFreshRow<PrescriptionsTable>(
      db_, p.id, [this, p, opened, rights](const FreshRow<PrescriptionsTable>& fresh) -> QCoro::Task<> {
        const DateTime stamp = SyncClock::now().truncatedToSeconds();
        const auto& stored = fresh.row;
        if (stored && !stored->deleted && isSigned(*stored)) throw SignedPrescriptionRefused();
        // A draft another desk removed since its editor opened stays removed.
        if (opened && stored && stored->deleted) refuseAsRemovedElsewhere();
        if (stored && stored->patientId != p.patientId) throw PrescriptionPatientChangeRefused();
        const auto rowOf = [&](const Prescription& from) {
          PrescriptionRow row;
          row.id = from.id;
          row.patientId = from.patientId;
          row.date = from.date.truncatedToSeconds();
          row.medicationsJson = from.medicationsJson;
          row.notes = from.notes;
          row.doctorName = from.doctorName;
          // The member who first saved it stays its creator, whoever saves it later.
          row.createdBy = from.createdBy ? from.createdBy : stored ? stored->createdBy : session_.userId;
          row.imagesJson = keepRxImageLinks(from.imagesJson, stored ? std::optional(stored->imagesJson) : std::nullopt);
          row.status = RxStatus::normalize(from.status);
          row.signedAt = from.signedAt ? std::optional(from.signedAt->truncatedToSeconds()) : std::nullopt;
          // The signer is the member whose write signs it, as the server records
          // it, whoever wrote the draft.
          if (row.status == RxStatus::signedStatus)
            row.signedBy = stored && !stored->deleted && isSigned(*stored) ? stored->signedBy : session_.userId;
          row.clinicId = session_.clinicId;
          row.updatedAt = stamp;
          row.deleted = false;
          return row;
        };
        const PrescriptionRow row = rowOf(p);
        PrescriptionsCompanion change = wholePrescriptionRow(row);
        Json written = payloadOf(row);
        // An editor's copy takes only what its member changed over the live draft
        // as stored now: another device's change of the rest stays.
        if (opened && stored && !stored->deleted) {
          const PrescriptionRow before = rowOf(*opened);
          // A prescriber signs what was reviewed: lines or notes another device
          // changed since the editor opened are never signed unseen, nor dropped.
          if (row.status == RxStatus::signedStatus &&
              (stored->medicationsJson != before.medicationsJson || stored->notes != before.notes))
            throw PrescriptionDraftChangedRefused();
          const Json storedPayload = payloadOf(*stored);
          written = fresh.edit(written, payloadOf(before), storedPayload);
          change = PrescriptionsCompanion::fromWire(written);
          // Never on the wire: the server takes it from the signing write.
          if (row.signedBy) change.signedBy = row.signedBy;
          // The images travel without their local files: the local row keeps them.
          change.imagesJson =
              written["images_json"] == storedPayload["images_json"] ? stored->imagesJson : row.imagesJson;
        }
        Json upload = withChangedColumns(written, stored ? std::optional(payloadOf(*stored)) : std::nullopt);
        // A signature covers the script as the prescriber reviewed it: the
        // server refuses it where another device changed the draft since.
        if (row.status == RxStatus::signedStatus && stored && !stored->deleted && !isSigned(*stored))
          upload = withSignedContent(std::move(upload), *signedTableOf(kPrescriptionsTable));
        co_await sync_.enqueueUpsert(kPrescriptionsTable, row.id, std::move(upload),
                                     [row, change, rights, fresh](Connection& c) {
                                       requireRxWrite(c, rights, row.patientId, row.status == RxStatus::signedStatus);
                                       // Checked again where the write commits: a pull may have signed it meanwhile.
                                       refuseOverSigned(c, row.id);
                                       const auto now = storedPrescriptionRow(c, row.id);
                                       if (now && now->patientId != row.patientId)
                                         throw PrescriptionPatientChangeRefused();
                                       fresh.requireUnmoved(now);
                                       c.insertOrUpdate(change);
                                     });
      });
}

QCoro::Task<> OfflinePrescriptionRepository::deletePrescription(QString id) {
  sync_.assertCanWrite(kPrescriptionsTable);
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  const MemberRights rights = MemberRights::of(session_);
  auto stored = co_await db_.run([id](Connection& c) { return storedPrescriptionRow(c, id); });
  if (!stored) co_return;
  if (!stored->deleted && isSigned(*stored)) throw SignedPrescriptionRefused();
  const Json before = payloadOf(*stored);
  stored->deleted = true;
  stored->updatedAt = stamp;
  co_await sync_.enqueueUpsert(kPrescriptionsTable, id, withChangedColumns(payloadOf(*stored), before),
                               [id, stamp, rights, patientId = stored->patientId](Connection& c) {
                                 requireRxWrite(c, rights, patientId, false);
                                 refuseOverSigned(c, id);
                                 PrescriptionsCompanion change;
                                 change.deleted = true;
                                 change.updatedAt = stamp;
                                 c.updateWhere(change, QStringLiteral("id = ?"), {id});
                               });
}

QCoro::Task<> OfflinePrescriptionRepository::saveImageUrl(QString prescriptionId, QString localPath, QString url) {
  sync_.assertCanWrite(kPrescriptionsTable);
  // The link is filled into the row as it stands where the write commits: a
  // row that moved since its read (another photo's link, a signature, a
  // pull) is read and filled again, so neither the stored list nor the
  // queued change ever drops what the other write put there.
  co_await overFreshRow<PrescriptionsTable>(
      db_, prescriptionId,
      [this, prescriptionId, localPath, url](const FreshRow<PrescriptionsTable>& fresh) -> QCoro::Task<> {
        const auto& was = fresh.row;
        if (!fresh.live()) co_return;
        const auto images = fillRxImageLink(was->imagesJson, localPath, url);
        if (!images) co_return;
        // A signed prescription still receives the links of its photos.
        PrescriptionRow after = *was;
        after.imagesJson = *images;
        after.updatedAt = SyncClock::now().truncatedToSeconds();
        co_await sync_.enqueueUpsert(kPrescriptionsTable, prescriptionId,
                                     withChangedColumns(payloadOf(after), payloadOf(*was)),
                                     [fresh, after](Connection& c) {
                                       fresh.requireUnmoved(c);
                                       PrescriptionsCompanion change;
                                       change.imagesJson = after.imagesJson;
                                       change.updatedAt = after.updatedAt;
                                       c.updateWhere(change, QStringLiteral("id = ?"), {fresh.id});
                                     });
      });
}

void OfflinePrescriptionRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<PrescriptionsTable>(
      c, row, {kOfflinePrescriptionRepositoryTag, QStringLiteral("prescription"), {"date"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const QString status = RxStatus::normalizeLegacy(jsonOptString(row, "status"));
  const bool deleted = jsonFlag(row, "deleted");
  // Unless the server refused this device's own signature, whose row it is
  // taking back (PulledRowOverride).
  if (stored && !stored->deleted && isSigned(*stored) && (status != RxStatus::signedStatus || deleted) &&
      !PulledRowOverride::covers(pulled->id)) {
    AppLogger::warning(kOfflinePrescriptionRepositoryTag,
                       QStringLiteral("pulled prescription ") + pulled->id +
                           QStringLiteral(" would un-sign or delete a signed one; kept the signed one"));
    return;
  }
  PrescriptionsCompanion change = PrescriptionsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), pulledTime(row, "date", stored, &PrescriptionRow::date),
      jsonOptString(row, "medications_json").value_or(QStringLiteral("[]")), jsonString(row, "doctor_name"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.notes = jsonOptString(row, "notes");
  change.createdBy = jsonOptString(row, "created_by");
  change.imagesJson =
      mergeRxImagePaths(jsonOptString(row, "images_json"), stored ? std::optional(stored->imagesJson) : std::nullopt);
  change.status = status;
  change.signedAt = jsonOptInstant(row, "signed_at");
  change.deleted = deleted;
  // Who signed it, when the server says: a row without the column keeps the stored signer.
  if (row.contains("signed_by")) change.signedBy = jsonOptString(row, "signed_by");
  pulled->write(c, change);
}

}  // namespace qiv
