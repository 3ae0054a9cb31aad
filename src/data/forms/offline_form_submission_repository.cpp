#include "data/forms/offline_form_submission_repository.h"

#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/forms/form_row_rewrite.h"
#include "data/local/tables/form_submissions_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/signature_picture.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/signed_content.h"
#include "domain/forms/form_filling.h"

namespace qiv {
namespace {

const QString kSubmissionTable = QString::fromLatin1(FormSubmissionRepository::kRemoteTable);
const QString kSubmissionTag = QStringLiteral("FormFill");
const QString kSigned = QStringLiteral("completed");

// The row as a change that writes every column, its empty ones too (a row
// written as it is keeps what is stored where it holds none).
FormSubmissionsCompanion wholeSubmissionRow(const FormSubmissionRow& row) {
  FormSubmissionsCompanion change = FormSubmissionsCompanion::fromWire(row.toWire());
  change.signaturePath = row.signaturePath;  // the device's own column, as the form holds it
  return change;
}

std::optional<FormSubmissionRow> storedSubmission(Connection& c, const QString& id) {
  return c.selectOne<FormSubmissionsTable>(QStringLiteral("WHERE id = ?"), {id});
}

void requireSubmissionRights(const WriteCheck& check, Connection& c, const FormSubmissionRow& row, bool removal) {
  check.requireWithinDoctorScope(c, Capability::patientRecordsWrite, row.patientId);
  if (removal && row.status == kSigned) check.require(c, Capability::clinicSettingsWrite);
}

}  // namespace

OfflineFormSubmissionRepository::OfflineFormSubmissionRepository(Database& db, SyncContract& sync,
                                                                 ClinicSession& session, Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  auto handler = std::make_shared<FunctionSyncHandler>(kSubmissionTable, &OfflineFormSubmissionRepository::applyRemote);
  handler->keepTypedBy(&OfflineFormSubmissionRepository::keepTyped);
  sync_.registerHandler(std::move(handler));
}

std::optional<QString> OfflineFormSubmissionRepository::keepTyped(Connection& c, const Json& refused,
                                                                  const std::optional<Json>& serverRow) {
  // A signing made with the patient, over a form another desk changed since.
  if (!serverRow || jsonString(refused, "status") != kSigned || !signsOverContent(refused) ||
      !refused.contains("signed_at") || refused.at("signed_at").is_null())
    return std::nullopt;
  const std::optional<FormSubmissionRow> stands = storedSubmission(c, jsonString(refused, "id"));
  if (!stands || stands->deleted || stands->status == kSigned) return std::nullopt;
  // Her answers by question over the answers as they stand: the other desk's
  // correction stays, and so does every answer she gave that it left alone.
  const Json from = refused.value(kChangedFrom, Json::object());
  const auto answersIn = [](const Json& row) {
    const Json text = row.is_object() ? row.value("answers_json", Json()) : Json();
    return text.is_string() ? decodeFormAnswers(text.get<QString>()) : Json::object();
  };
  Json kept = typedOver(refused, payloadOf(*stands), {"notes", "signer_name", "signer_relation"});
  if (from.is_object() && from.contains("answers_json"))
    kept["answers_json"] =
        toJsonText(answersOver(answersIn(from), answersIn(refused), decodeFormAnswers(stands->answersJson)))
            .toStdString();
  FormSubmissionRow draft = FreshRow<FormSubmissionsTable>{stands->id, stands}.over(kept);
  const DateTime now = SyncClock::now().truncatedToSeconds();
  draft.updatedAt = now;
  const Json upload = withChangedColumns(payloadOf(draft), payloadOf(*stands));
  // Nothing she typed differs from what stands: the draft stands as it is.
  if (upload.value("changed_columns", Json::array()).empty()) return QStringLiteral("draft");
  c.insertOrUpdate(wholeSubmissionRow(draft), true);
  OutboxStore(c).append(kSubmissionTable, draft.id, QStringLiteral("upsert"), toJsonText(upload), now);
  return QStringLiteral("draft");
}

FormSubmission OfflineFormSubmissionRepository::toEntity(const FormSubmissionRow& row,
                                                         QHash<QString, QList<FormFieldDef>>* decoded) {
  FormSubmission s;
  s.id = row.id;
  s.patientId = row.patientId;
  s.templateId = row.templateId;
  s.templateCode = row.templateCode;
  s.category = fromCode<FormCategory>(QStringView(row.category));
  s.titleEn = row.titleEn;
  s.titleFa = row.titleFa;
  if (!decoded) {
    s.fields = decodeFormFields(row.fieldsJson);
  } else if (const auto known = decoded->constFind(row.fieldsJson); known != decoded->constEnd()) {
    s.fields = *known;  // shared, not copied
  } else {
    s.fields = decodeFormFields(row.fieldsJson);
    decoded->insert(row.fieldsJson, s.fields);
  }
  s.answers = decodeFormAnswers(row.answersJson);
  s.requiresSignature = row.requiresSignature;
  s.status = row.status;
  s.signedAt = row.signedAt;
  s.signerName = row.signerName;
  if (row.signerRelation) s.signerRelation = fromCode<FormSignerRelation>(QStringView(*row.signerRelation));
  s.signaturePath = row.signaturePath;
  s.signatureUrl = row.signatureUrl;
  s.notes = row.notes;
  s.signedLocale = row.signedLocale;
  s.createdBy = row.createdBy;
  s.createdAt = row.createdAt;
  return s;
}

Json OfflineFormSubmissionRepository::payloadOf(const FormSubmissionRow& row) {
  Json p = row.toWire();  // the signature's device path is local only
  p.erase("created_by");  // the author is the server's to keep
  if (!row.signedLocale) p.erase("signed_locale");
  return p;
}

QList<FormSubmission> OfflineFormSubmissionRepository::liveSubmissions(Connection& c, const QString& patientId) {
  QList<FormSubmission> out;
  QHash<QString, QList<FormFieldDef>> decoded;
  for (const auto& row : c.selectRows<FormSubmissionsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
    out.append(toEntity(row, &decoded));
  return out;
}

QCoro::Task<QList<FormSubmission>> OfflineFormSubmissionRepository::getSubmissionsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveSubmissions(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<FormSubmission>>> OfflineFormSubmissionRepository::watchSubmissionsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<FormSubmission>>>(
      db_, QSet<QString>{kSubmissionTable}, [patientId](Connection& c) { return liveSubmissions(c, patientId); });
}

void OfflineFormSubmissionRepository::assertCanWrite() { sync_.assertCanWrite(kSubmissionTable); }

QCoro::Task<> OfflineFormSubmissionRepository::saveSubmission(FormSubmission s, std::optional<FormSubmission> shown) {
  sync_.assertCanWrite(kSubmissionTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  const auto rowOf = [this, stamp](const FormSubmission& from) {
    return FormSubmissionRow{
        .id = from.id,
        .patientId = from.patientId,
        .templateId = from.templateId,
        .templateCode = from.templateCode,
        .category = code(from.category),
        .titleEn = from.titleEn,
        .titleFa = from.titleFa,
        .fieldsJson = encodeFormFields(from.fields),
        .answersJson = toJsonText(from.answers.is_object() ? from.answers : Json::object()),
        .requiresSignature = from.requiresSignature,
        .status = from.status,
        .signedAt = from.signedAt,
        .signerName = from.signerName,
        .signerRelation = from.signerRelation ? std::optional<QString>(code(*from.signerRelation)) : std::nullopt,
        .signaturePath = from.signaturePath,
        .signatureUrl = from.signatureUrl,
        .notes = from.notes,
        .signedLocale = from.signedLocale,
        .createdAt = from.createdAt,
        .createdBy = session_.userId,
        .clinicId = session_.clinicId,
        .updatedAt = stamp,
        .deleted = false};
  };
  FormSubmissionRow row = rowOf(s);
  // The bases are the row the page showed, never the store's row at this
  // moment: a pull between the two would pass for what the signer read. A
  // form no page read from the store is judged against the row as read here.
  std::optional<FormSubmissionRow> base;
  if (shown) {
    base = rowOf(*shown);
    base->id = row.id;
  } else {
    base = co_await db_.run([id = row.id](Connection& c) { return storedSubmission(c, id); });
  }
  const bool signs = row.status == kSigned && base && !base->deleted && base->status != kSigned;
  Json upload = payloadOf(row);
  // A form signed over a draft covers the form as the signer read it: the
  // server refuses the signature where another desk changed it since.
  if (signs)
    upload = withSignedContent(
        withSignedContent(withChangedColumns(std::move(upload), payloadOf(*base)), *signedTableOf(u"form_submissions")),
        {"deleted"});
  // A draft saved over the row its page showed names what the member changed,
  // and is refused where another desk removed the form since.
  else if (shown) upload = withSignedContent(withChangedColumns(std::move(upload), payloadOf(*base)), {"deleted"});
  // Over a form this desk holds, only what the save changes goes up.
  else if (base) upload = withChangedColumns(std::move(upload), payloadOf(*base));
  // What a form says, read the one way for the row shown and the row stored.
  const auto says = [](const FormSubmission& f) {
    return QStringList{f.patientId,
                       f.templateId,
                       f.templateCode,
                       code(f.category),
                       f.titleEn,
                       f.titleFa,
                       encodeFormFields(f.fields),
                       toJsonText(f.answers.is_object() ? f.answers : Json::object()),
                       f.notes,
                       f.status};
  };
  co_await sync_.enqueueUpsert(kSubmissionTable, row.id, std::move(upload),
                               [check, row, base, signs, says, shownSays = shown ? says(*shown) : QStringList(),
                                over = shown.has_value()](Connection& c) mutable {
                                 const auto stored = storedSubmission(c, row.id);
                                 // A form another desk removed since its page showed it stays removed.
                                 if (over && (!stored || (stored->deleted && stored->status != kSigned)))
                                   refuseAsRemovedElsewhere();
                                 // A signed form (deleted or not) is never written over.
                                 if (stored && stored->status == kSigned) throw FormAlreadyCompletedException(row.id);
                                 if (stored && stored->patientId != row.patientId)
                                   throw std::invalid_argument("a stored form cannot move to another patient");
                                 // What the form says as stored is what the page showed: a pull that
                                 // changed it since is shown first, and read again before it is signed.
                                 if (over && stored && says(toEntity(*stored)) != shownSays)
                                   throw FormChangedRefused(row.id);
                                 if (!over && signs && stored != base) throw FormRowChangedMeanwhile();
                                 requireSubmissionRights(check, c, row, false);
                                 if (stored) row.createdBy = stored->createdBy;  // the first writer stays the author
                                 c.insertOrUpdate(wholeSubmissionRow(row), stored.has_value());
                               });
}

QCoro::Task<> OfflineFormSubmissionRepository::setDeleted(QString id, bool deleted) {
  const WriteCheck check = permissions_.writeCheck();
  co_await rewriteFormRow<FormSubmissionsTable>(
      db_, sync_,
      {kSubmissionTable, id, [](const FormSubmissionRow&) { return true; },
       [deleted](FormSubmissionRow& r) { r.deleted = deleted; },
       [check](Connection& c, const FormSubmissionRow& r) { requireSubmissionRights(check, c, r, true); }, &payloadOf});
}

QCoro::Task<> OfflineFormSubmissionRepository::deleteSubmission(QString id) { co_await setDeleted(id, true); }

QCoro::Task<> OfflineFormSubmissionRepository::restoreSubmission(QString id) { co_await setDeleted(id, false); }

QCoro::Task<> OfflineFormSubmissionRepository::saveSignatureUrl(QString id, QString signaturePath, QString url) {
  sync_.assertCanWrite(kSubmissionTable);
  if (url.trimmed().isEmpty()) co_return;
  // The picture is its signing's: its link goes once the server holds that
  // signing, and onto it alone (signature_picture.h).
  co_await writeAfterItsSigning(sync_, alive_, [&]() -> QCoro::Task<> {
    // The upload's bookkeeping, on behalf of whoever signed: no right asked.
    co_await rewriteFormRow<FormSubmissionsTable>(
        db_, sync_,
        {kSubmissionTable, id,
         [signaturePath](const FormSubmissionRow& r) {
           return !r.deleted && r.status == kSigned && r.signaturePath == signaturePath &&
                  (!r.signatureUrl || r.signatureUrl->isEmpty());
         },
         [url](FormSubmissionRow& r) { r.signatureUrl = url; },
         [id](Connection& c, const FormSubmissionRow&) { requireSigningSent(c, kSubmissionTable, id); }, &payloadOf,
         false});
  });
}

void OfflineFormSubmissionRepository::applyRemote(Connection& c, const Json& row) {
  if (const auto id = jsonOptString(row, "id"); !id || id->isEmpty())
    throw std::runtime_error("pulled form without a text id");
  const auto pulled =
      startPulledRow<FormSubmissionsTable>(c, row, {kSubmissionTag, QStringLiteral("form"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  std::optional<FormSubmissionsCompanion> change = FormSubmissionsCompanion::fromPulled(row);
  if (!change && stored) change = FormSubmissionsCompanion::fromWire(row);
  if (!change) {
    AppLogger::warning(kSubmissionTag, QStringLiteral("pulled form ") + pulled->id +
                                           QStringLiteral(" without its patient, template or clinic skipped"));
    return;
  }
  change->updatedAt = pulled->updatedAt;
  const bool signs =
      change->status.isPresent() ? change->status.value() == kSigned : (stored && stored->status == kSigned);
  // This desk's picture was its own signing's: a copy that brings another
  // signing, or none (this desk's refused and taken back), leaves it off.
  if (stored && stored->signaturePath &&
      !keepsTheSigning(stored->status == kSigned, stored->signedAt, signs,
                       change->signedAt.isPresent() ? change->signedAt.value() : stored->signedAt))
    change->signaturePath = std::nullopt;
  // (Unless the server refused this device's own signature: its row is taken back.)
  if (stored && stored->status == kSigned && !signs && !PulledRowOverride::covers(pulled->id)) {
    // A draft from elsewhere never replaces a signed form; taking it off (or back) still applies.
    if (const auto& deleted = change->deleted.value(); deleted && *deleted != stored->deleted) {
      FormSubmissionsCompanion flag;
      flag.id = pulled->id;
      flag.deleted = *deleted;
      flag.updatedAt = pulled->updatedAt;
      c.update(flag);
    }
    AppLogger::warning(kSubmissionTag, QStringLiteral("pulled draft of the signed form ") + pulled->id +
                                           QStringLiteral(" not applied"));
    return;
  }
  pulled->write(c, *change);
}

}  // namespace qiv
