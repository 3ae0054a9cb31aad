#include "data/forms/offline_intake_form_repository.h"

#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/forms/form_row_rewrite.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/signature_picture.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/signed_content.h"
#include "domain/forms/intake_constants.h"
#include "domain/prescriptions/rx_patient_safety.h"

namespace qiv {
namespace {

const QString kIntakeTable = QString::fromLatin1(IntakeFormRepository::kRemoteTable);
const QString kIntakeTag = QStringLiteral("Intake");
const QString kCompleted = QStringLiteral("completed");

// The row as a change that writes every column, its empty ones too (a row
// written as it is keeps what is stored where it holds none).
IntakeFormsCompanion wholeIntakeRow(const IntakeFormRow& row) {
  IntakeFormsCompanion change = IntakeFormsCompanion::fromWire(row.toWire());
  change.signaturePath = row.signaturePath;  // the device's own column, as the form holds it
  return change;
}

std::optional<IntakeFormRow> storedIntake(Connection& c, const QString& id) {
  return c.selectOne<IntakeFormsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// Writing a patient's intake: the records right within the doctor scope;
// taking a completed one off (or back) also the clinic settings right.
void requireIntakeRights(const WriteCheck& check, Connection& c, const IntakeFormRow& row, bool removal) {
  check.requireWithinDoctorScope(c, Capability::patientRecordsWrite, row.patientId);
  if (removal && row.status == kCompleted) check.require(c, Capability::clinicSettingsWrite);
}

}  // namespace

OfflineIntakeFormRepository::OfflineIntakeFormRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                         Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  auto handler = std::make_shared<FunctionSyncHandler>(kIntakeTable, &OfflineIntakeFormRepository::applyRemote);
  handler->keepTypedBy(&OfflineIntakeFormRepository::keepTyped);
  sync_.registerHandler(std::move(handler));
}

std::optional<QString> OfflineIntakeFormRepository::keepTyped(Connection& c, const Json& refused,
                                                              const std::optional<Json>& serverRow) {
  // A completion signed with the patient (a filing's completion carries no
  // signature), over a form another desk changed since.
  if (!serverRow || jsonString(refused, "status") != kCompleted || !signsOverContent(refused) ||
      !refused.contains("signed_at") || refused.at("signed_at").is_null())
    return std::nullopt;
  const std::optional<IntakeFormRow> stands = storedIntake(c, jsonString(refused, "id"));
  if (!stands || stands->deleted || stands->status == kCompleted) return std::nullopt;
  // Each answer she gave that the other desk left alone stays hers, a
  // condition she ticked beside the ones it ticked; its correction stays.
  const Json kept = typedOver(refused, payloadOf(*stands),
                              {"chief_complaint", "conditions_json", "medications", "allergies", "is_smoker",
                               "is_pregnant", "notes", "signer_name"},
                              &IntakeFormsTable::info());
  IntakeFormRow draft = FreshRow<IntakeFormsTable>{stands->id, stands}.over(kept);
  const DateTime now = SyncClock::now().truncatedToSeconds();
  draft.updatedAt = now;
  const Json upload = withChangedColumns(payloadOf(draft), payloadOf(*stands));
  // Nothing she typed differs from what stands: the draft stands as it is.
  if (upload.value("changed_columns", Json::array()).empty()) return QStringLiteral("draft");
  c.insertOrUpdate(wholeIntakeRow(draft), true);
  OutboxStore(c).append(kIntakeTable, draft.id, QStringLiteral("upsert"), toJsonText(upload), now);
  return QStringLiteral("draft");
}

IntakeForm OfflineIntakeFormRepository::toEntity(const IntakeFormRow& row) {
  const ParsedConditions conditions = IntakeConstants::parseConditions(row.conditionsJson);
  return IntakeForm{.id = row.id,
                    .patientId = row.patientId,
                    .chiefComplaint = row.chiefComplaint,
                    .conditions = conditions.codes,
                    .conditionsUnreadable = conditions.unreadable,
                    .medications = row.medications,
                    .allergies = row.allergies,
                    .isSmoker = row.isSmoker,
                    .isPregnant = row.isPregnant,
                    .notes = row.notes,
                    .status = row.status,
                    .signedAt = row.signedAt,
                    .signerName = row.signerName,
                    .signaturePath = row.signaturePath,
                    .signatureUrl = row.signatureUrl,
                    .createdBy = row.createdBy,
                    .createdAt = row.createdAt,
                    .madeOver = row.madeOver};
}

Json OfflineIntakeFormRepository::payloadOf(const IntakeFormRow& row) {
  Json p = row.toWire();  // the signature's device path is local only
  p.erase("created_by");  // the author is the server's to keep
  return p;
}

QList<IntakeForm> OfflineIntakeFormRepository::liveForms(Connection& c, const QString& patientId) {
  QList<IntakeForm> out;
  for (const auto& row : c.selectRows<IntakeFormsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
    out.append(toEntity(row));
  return out;
}

QCoro::Task<QList<IntakeForm>> OfflineIntakeFormRepository::getFormsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveForms(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<IntakeForm>>> OfflineIntakeFormRepository::watchFormsForPatient(QString patientId) {
  return std::make_unique<WatchedQuery<QList<IntakeForm>>>(
      db_, QSet<QString>{kIntakeTable}, [patientId](Connection& c) { return liveForms(c, patientId); });
}

QCoro::Task<std::optional<IntakeForm>> OfflineIntakeFormRepository::getLatestForPatient(QString patientId) {
  // Chosen on the store's thread, so that the other forms are let go of there.
  co_return co_await db_.run([patientId](Connection& c) { return intakeForSafety(liveForms(c, patientId)); });
}

QCoro::Task<std::optional<IntakeForm>> OfflineIntakeFormRepository::getFormById(QString id) {
  co_return co_await db_.run([id](Connection& c) -> std::optional<IntakeForm> {
    const auto row = storedIntake(c, id);
    return row ? std::optional<IntakeForm>(toEntity(*row)) : std::nullopt;
  });
}

void OfflineIntakeFormRepository::assertCanWrite() { sync_.assertCanWrite(kIntakeTable); }

QCoro::Task<> OfflineIntakeFormRepository::saveForm(IntakeForm form) { co_await save(std::move(form), false); }

QCoro::Task<> OfflineIntakeFormRepository::saveEditedForm(IntakeForm form) { co_await save(std::move(form), true); }

namespace {

IntakeFormRow intakeRowOf(const IntakeForm& form, const ClinicSession& session) {
  return IntakeFormRow{.id = form.id,
                       .patientId = form.patientId,
                       .chiefComplaint = form.chiefComplaint,
                       .conditionsJson = IntakeConstants::encodeConditions(form.conditions, form.conditionsUnreadable),
                       .medications = form.medications,
                       .allergies = form.allergies,
                       .isSmoker = form.isSmoker,
                       .isPregnant = form.isPregnant,
                       .notes = form.notes,
                       .status = form.status,
                       .signedAt = form.signedAt,
                       .signerName = form.signerName,
                       .signaturePath = form.signaturePath,
                       .signatureUrl = form.signatureUrl,
                       .createdAt = form.createdAt,
                       .createdBy = session.userId,
                       .madeOver = form.madeOver,
                       .clinicId = session.clinicId,
                       .updatedAt = SyncClock::now().truncatedToSeconds(),
                       .deleted = false};
}

// What a completion signs: the answers, as a form holds them.
bool sameAnswers(const IntakeForm& a, const IntakeForm& b) {
  return a.patientId == b.patientId && a.chiefComplaint.trimmed() == b.chiefComplaint.trimmed() &&
         a.conditions == b.conditions && a.conditionsUnreadable == b.conditionsUnreadable &&
         a.medications.trimmed() == b.medications.trimmed() && a.allergies.trimmed() == b.allergies.trimmed() &&
         a.isSmoker == b.isSmoker && a.isPregnant == b.isPregnant && a.notes.trimmed() == b.notes.trimmed();
}

// A completion covers the answers as its writer read them: the server
// refuses it where another desk changed them since.
Json withAnswersSigned(Json change) { return withSignedContent(std::move(change), *signedTableOf(u"intake_forms")); }

// The unit of a save of `row`: a completed intake (deleted or not) never
// turns back into a draft, and the editor never writes over one at all.
std::function<void(Connection&)> intakeWrite(const WriteCheck& check, IntakeFormRow row, bool neverOverCompleted,
                                             std::function<void(const std::optional<IntakeFormRow>&)> unmoved = {}) {
  return [check, row, neverOverCompleted, unmoved](Connection& c) mutable {
    const auto stored = storedIntake(c, row.id);
    if (stored && stored->status == kCompleted && (neverOverCompleted || row.status != kCompleted))
      throw IntakeFormCompletedException();
    if (stored && stored->patientId != row.patientId)
      throw std::invalid_argument("a stored intake form cannot move to another patient");
    if (unmoved) unmoved(stored);
    requireIntakeRights(check, c, row, false);
    if (stored) row.createdBy = stored->createdBy;  // the first writer stays the author
    c.insertOrUpdate(wholeIntakeRow(row), stored.has_value());
  };
}

}  // namespace

StagedUpsert OfflineIntakeFormRepository::stagedSave(const IntakeForm& form, const ClinicSession& session,
                                                     const WriteCheck& check, bool neverOverCompleted,
                                                     const std::optional<IntakeForm>& over) {
  const IntakeFormRow row = intakeRowOf(form, session);
  Json upload = payloadOf(row);
  if (over) {
    upload = withChangedColumns(std::move(upload), payloadOf(intakeRowOf(*over, session)));
    if (row.status == kCompleted && over->status != kCompleted) upload = withAnswersSigned(std::move(upload));
  }
  return {{std::move(upload), row.id, kIntakeTable}, intakeWrite(check, row, neverOverCompleted)};
}

QCoro::Task<> OfflineIntakeFormRepository::save(IntakeForm form, bool neverOverCompleted) {
  sync_.assertCanWrite(kIntakeTable);
  StagedUpsert save = stagedSave(form, session_, permissions_.writeCheck(), neverOverCompleted);
  // Over a version this desk holds, only what the save changes goes up.
  const auto held = co_await db_.run([id = form.id](Connection& c) { return storedIntake(c, id); });
  if (held) save.queued.json = withChangedColumns(std::move(save.queued.json), payloadOf(*held));
  co_await sync_.enqueueUpsert(kIntakeTable, save.queued.rowId, std::move(save.queued.json), std::move(save.write));
}

QCoro::Task<> OfflineIntakeFormRepository::saveIntakeEdit(IntakeForm edited, IntakeForm opened) {
  sync_.assertCanWrite(kIntakeTable);
  const WriteCheck check = permissions_.writeCheck();
  co_await overFreshRow<IntakeFormsTable>(
      db_, edited.id, [&](const FreshRow<IntakeFormsTable>& fresh) -> QCoro::Task<> {
        // A form another desk removed since its editor opened stays removed.
        if (fresh.row && fresh.row->deleted) refuseAsRemovedElsewhere();
        // A completion is the patient's signature over the answers her editor
        // showed: where the form as stored answers otherwise, nothing is signed
        // and the editor shows the answers as they stand first.
        if (edited.status == kCompleted && opened.status != kCompleted && fresh.live() &&
            fresh.row->status != kCompleted && !sameAnswers(toEntity(*fresh.row), opened))
          throw IntakeChangedRefused(edited.id);
        IntakeFormRow row = intakeRowOf(edited, session_);
        std::optional<Json> was;
        Json upload = payloadOf(row);
        // Each answer the member changed goes over the history as stored now:
        // an answer another desk gave meanwhile stays, and one both changed is
        // refused, never written over.
        if (fresh.live()) {
          was = payloadOf(*fresh.row);
          upload = fresh.edit(upload, payloadOf(intakeRowOf(opened, session_)), *was);
          const std::optional<QString> path =
              edited.signaturePath != opened.signaturePath ? edited.signaturePath : fresh.row->signaturePath;
          row = fresh.over(upload);
          row.signaturePath = path;
        }
        Json change = withChangedColumns(upload, was);
        // A completion covers the answers as the patient gave them here: the
        // server refuses it where another desk changed them since.
        if (row.status == kCompleted && fresh.live() && fresh.row->status != kCompleted)
          change = withAnswersSigned(std::move(change));
        co_await sync_.enqueueUpsert(kIntakeTable, row.id, std::move(change),
                                     intakeWrite(check, row, true, [fresh](const std::optional<IntakeFormRow>& now) {
                                       fresh.requireUnmoved(now);
                                     }));
      });
}

QCoro::Task<bool> OfflineIntakeFormRepository::setDeleted(QString id, bool deleted, bool onlyWhenDeleted) {
  const WriteCheck check = permissions_.writeCheck();
  co_return co_await rewriteFormRow<IntakeFormsTable>(
      db_, sync_,
      {kIntakeTable, id, [onlyWhenDeleted](const IntakeFormRow& r) { return !onlyWhenDeleted || r.deleted; },
       [deleted](IntakeFormRow& r) { r.deleted = deleted; },
       [check](Connection& c, const IntakeFormRow& r) { requireIntakeRights(check, c, r, true); }, &payloadOf});
}

QCoro::Task<> OfflineIntakeFormRepository::deleteForm(QString id) { co_await setDeleted(id, true, false); }

QCoro::Task<> OfflineIntakeFormRepository::restoreForm(QString id) { co_await setDeleted(id, false, true); }

QCoro::Task<bool> OfflineIntakeFormRepository::saveSignatureUrl(QString id, QString signaturePath, QString url) {
  sync_.assertCanWrite(kIntakeTable);
  // The picture is its completion's: its link goes once the server holds
  // that completion, and onto it alone (signature_picture.h).
  bool written = false;
  co_await writeAfterItsSigning(sync_, alive_, [&]() -> QCoro::Task<> {
    // The upload's bookkeeping, on behalf of whoever signed: no right asked.
    written = co_await rewriteFormRow<IntakeFormsTable>(db_, sync_,
                                                        {kIntakeTable, id,
                                                         [signaturePath](const IntakeFormRow& r) {
                                                           return !r.deleted && r.status == kCompleted &&
                                                                  r.signaturePath == signaturePath &&
                                                                  (!r.signatureUrl || r.signatureUrl->isEmpty());
                                                         },
                                                         [url](IntakeFormRow& r) { r.signatureUrl = url; },
                                                         [signaturePath, id](Connection& c, const IntakeFormRow& r) {
                                                           if (r.signaturePath != signaturePath)
                                                             throw FormRowChangedMeanwhile();
                                                           requireSigningSent(c, kIntakeTable, id);
                                                         },
                                                         &payloadOf, false});
  });
  co_return written;
}

void OfflineIntakeFormRepository::applyRemote(Connection& c, const Json& row) {
  if (const auto id = jsonOptString(row, "id"); !id || id->isEmpty())
    throw std::runtime_error("pulled intake form without a text id");
  const auto pulled =
      startPulledRow<IntakeFormsTable>(c, row, {kIntakeTag, QStringLiteral("intake form"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // Values of the wrong kind refuse the row; absent columns take their
  // defaults on a whole row and stay as stored on a soft deletion without them.
  std::optional<IntakeFormsCompanion> change = IntakeFormsCompanion::fromPulled(row);
  if (!change && stored) change = IntakeFormsCompanion::fromWire(row);
  if (!change) {
    AppLogger::warning(kIntakeTag, QStringLiteral("pulled intake form ") + pulled->id +
                                       QStringLiteral(" without its patient or clinic skipped"));
    return;
  }
  change->updatedAt = pulled->updatedAt;
  const bool completes =
      change->status.isPresent() ? change->status.value() == kCompleted : (stored && stored->status == kCompleted);
  // This desk's picture was its own completion's: a copy that brings another
  // completion, or none (this desk's refused and taken back), leaves it off.
  if (stored && stored->signaturePath &&
      !keepsTheSigning(stored->status == kCompleted, stored->signedAt, completes,
                       change->signedAt.isPresent() ? change->signedAt.value() : stored->signedAt))
    change->signaturePath = std::nullopt;
  // (Unless the server refused this device's own completion: its row is taken back.)
  if (stored && stored->status == kCompleted && !completes && !PulledRowOverride::covers(pulled->id)) {
    // A draft from elsewhere never replaces a completed intake; taking it
    // off (or back) still applies.
    if (const auto& deleted = change->deleted.value(); deleted && *deleted != stored->deleted) {
      IntakeFormsCompanion flag;
      flag.id = pulled->id;
      flag.deleted = *deleted;
      flag.updatedAt = pulled->updatedAt;
      c.update(flag);
    }
    AppLogger::warning(kIntakeTag, QStringLiteral("pulled draft of the completed intake form ") + pulled->id +
                                       QStringLiteral(" not applied"));
    return;
  }
  pulled->write(c, *change);
}

}  // namespace qiv
