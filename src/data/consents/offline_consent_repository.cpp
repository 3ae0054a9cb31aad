#include "data/consents/offline_consent_repository.h"

#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/consents_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/signature_picture.h"
#include "data/sync/state_bases.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/entities/signed_content.h"

#include <stdexcept>

namespace qiv {
namespace {

const QString kConsentsTable = QString::fromLatin1(ConsentRepository::kRemoteTable);
const QString kOfflineConsentRepositoryTag = QStringLiteral("Consents");
constexpr Capability kConsentWrite = Capability::patientRecordsWrite;

QList<Consent> liveConsents(Connection& c, const QString& patientId) {
  QList<Consent> out;
  for (const auto& row : c.selectRows<ConsentsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
    out.append(OfflineConsentRepository::toEntity(row));
  return out;
}

std::optional<ConsentRow> storedConsent(Connection& c, const QString& id) {
  return c.selectOne<ConsentsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// The stored row changed between reading it and writing it.
struct ChangedMeanwhile : std::runtime_error {
  ChangedMeanwhile() : std::runtime_error("the consent changed meanwhile; try again") {}
};

}  // namespace

OfflineConsentRepository::OfflineConsentRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                   Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kConsentsTable, &OfflineConsentRepository::applyRemote));
}

Consent OfflineConsentRepository::toEntity(const ConsentRow& row) {
  return Consent{.id = row.id,
                 .patientId = row.patientId,
                 .type = fromCode<ConsentType>(row.type),
                 .title = row.title,
                 .body = row.body,
                 .status = row.status,
                 .signedAt = row.signedAt,
                 .signerName = row.signerName,
                 .signaturePath = row.signaturePath,
                 .signatureUrl = row.signatureUrl,
                 .createdAt = row.createdAt,
                 .createdBy = row.createdBy};
}

Json OfflineConsentRepository::payloadOf(const ConsentRow& row) {
  Json p = row.toWire();  // the signature's device path is local only
  p.erase("created_by");  // the author is the server's to keep
  return p;
}

QCoro::Task<QList<Consent>> OfflineConsentRepository::getConsentsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveConsents(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<Consent>>> OfflineConsentRepository::watchConsentsForPatient(QString patientId) {
  return std::make_unique<WatchedQuery<QList<Consent>>>(
      db_, QSet<QString>{kConsentsTable}, [patientId](Connection& c) { return liveConsents(c, patientId); });
}

void OfflineConsentRepository::assertCanWrite() { sync_.assertCanWrite(kConsentsTable); }

QCoro::Task<> OfflineConsentRepository::saveConsent(Consent consent, std::optional<Consent> shown) {
  sync_.assertCanWrite(kConsentsTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  const auto rowOf = [this, stamp](const Consent& from) {
    return ConsentRow{.id = from.id,
                      .patientId = from.patientId,
                      .type = code(from.type),
                      .title = from.title,
                      .body = from.body,
                      .status = from.status,
                      .signedAt = from.signedAt,
                      .signerName = from.signerName,
                      .signaturePath = from.signaturePath,
                      .signatureUrl = from.signatureUrl,
                      .createdAt = from.createdAt,
                      .createdBy = session_.userId,
                      .clinicId = session_.clinicId,
                      .updatedAt = stamp,
                      .deleted = false};
  };
  ConsentRow row = rowOf(consent);
  // The write's bases are the row its page showed, never the store's row at
  // this moment: a pull between the two would pass for what was shown.
  std::optional<ConsentRow> base;
  if (shown) {
    base = rowOf(*shown);
    base->id = row.id;
  } else {
    base = co_await db_.run([id = row.id](Connection& c) { return storedConsent(c, id); });
  }
  Json upload = withChangedColumns(payloadOf(row), base ? std::optional(payloadOf(*base)) : std::nullopt);
  // The patient signs the text she is shown: the server refuses the
  // signature where another device changed the consent since, or removed it.
  const bool signs = row.status == u"signed" && base && !base->deleted && base->status != u"signed";
  if (signs)
    upload = withSignedContent(withSignedContent(std::move(upload), *signedTableOf(kConsentsTable)), {"deleted"});
  else if (shown) upload = withSignedContent(std::move(upload), {"deleted"});
  co_await sync_.enqueueUpsert(
      kConsentsTable, row.id, std::move(upload),
      [check, row, base, signs, over = shown.has_value()](Connection& c) mutable {
        const auto stored = storedConsent(c, row.id);
        // A draft another desk removed since its page showed it stays removed.
        if (over && (!stored || stored->deleted)) refuseAsRemovedElsewhere();
        if (stored && stored->patientId != row.patientId)
          throw std::invalid_argument("a stored consent cannot move to another patient");
        // What the patient signed stays as signed: a save never takes the
        // signature back to a draft, nor changes the text it was given on.
        if (stored && !stored->deleted && stored->status == u"signed" &&
            (row.status != stored->status || row.body != stored->body || row.signedAt != stored->signedAt))
          throw ConsentAlreadySigned(row.id);
        // Made over the consent as shown (or, for a signature of a consent no
        // page showed, as read): a pull that changed what is signed since is
        // what the page must show first. A member's own rewording is her
        // change over it, not a clash.
        if ((over || signs) && stored && base &&
            (stored->body != base->body || stored->title != base->title ||
             code(fromCode<ConsentType>(stored->type)) != code(fromCode<ConsentType>(base->type)) ||
             stored->status != base->status))
          throw ConsentChangedRefused(row.id);
        check.require(c, kConsentWrite, row.patientId);
        if (stored) row.createdBy = stored->createdBy;  // the first writer stays the author
        c.insertOrUpdate(row);
      });
}

QCoro::Task<> OfflineConsentRepository::rewrite(QString id, std::function<bool(const ConsentRow&)> applies,
                                                std::function<void(ConsentRow&)> change, bool checked,
                                                std::function<void(Connection&)> alsoRequire) {
  sync_.assertCanWrite(kConsentsTable);
  const WriteCheck check = permissions_.writeCheck();
  const auto stored = co_await db_.run([id](Connection& c) { return storedConsent(c, id); });
  if (!stored || !applies(*stored)) co_return;
  ConsentRow row = *stored;
  change(row);
  row.updatedAt = SyncClock::now().truncatedToSeconds();
  // The reference of an uploaded signature (unchecked) is the upload's bookkeeping: no audit entry of its own.
  co_await sync_.enqueueUpserts(
      kConsentsTable,
      {{withStateBases(withChangedColumns(payloadOf(row), payloadOf(*stored)), payloadOf(*stored)), id}},
      [check, checked, alsoRequire, row, was = *stored](Connection& c) {
        const auto now = storedConsent(c, row.id);
        // Every column as read, not only the stamp: rows are stamped to the
        // second, and a signing taken back within it would pass for unchanged.
        if (!now || *now != was) throw ChangedMeanwhile();
        if (alsoRequire) alsoRequire(c);
        if (checked) check.require(c, kConsentWrite, row.patientId);
        ConsentRow written = row;
        written.signaturePath = now->signaturePath;  // the device's own column is never taken from an earlier read
        c.insertOrUpdate(written);
      },
      checked);
}

QCoro::Task<> OfflineConsentRepository::saveSignatureUrl(QString id, QString signaturePath, QString url) {
  sync_.assertCanWrite(kConsentsTable);
  if (url.trimmed().isEmpty()) co_return;
  // The picture is its signing's: its link goes once the server holds that
  // signing, and onto it alone (signature_picture.h).
  co_await writeAfterItsSigning(sync_, alive_, [&]() -> QCoro::Task<> {
    // The upload's bookkeeping, on behalf of whoever signed: no right asked.
    co_await rewrite(
        id,
        [signaturePath](const ConsentRow& r) {
          return !r.deleted && r.status == u"signed" && r.signaturePath == signaturePath && !r.signatureUrl;
        },
        [url](ConsentRow& r) { r.signatureUrl = url; }, false,
        [id](Connection& c) { requireSigningSent(c, kConsentsTable, id); });
  });
}

QCoro::Task<> OfflineConsentRepository::deleteConsent(QString id) {
  co_await rewrite(
      id, [](const ConsentRow&) { return true; }, [](ConsentRow& r) { r.deleted = true; }, true);
}

QCoro::Task<> OfflineConsentRepository::restoreConsent(QString id) {
  co_await rewrite(
      id, [](const ConsentRow&) { return true; }, [](ConsentRow& r) { r.deleted = false; }, true);
}

void OfflineConsentRepository::applyRemote(Connection& c, const Json& row) {
  // A consent without a text id is a failed row of the pull, not a skipped one.
  if (const auto id = jsonOptString(row, "id"); !id || id->isEmpty())
    throw std::runtime_error("pulled consent without a text id");
  const auto pulled =
      startPulledRow<ConsentsTable>(c, row, {kOfflineConsentRepositoryTag, QStringLiteral("consent"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  ConsentsCompanion change = ConsentsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), jsonString(row, "title"), jsonString(row, "body"),
      pulledTime(row, "created_at", stored, &ConsentRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.type = jsonString(row, "type", QStringLiteral("general"));
  change.status = jsonString(row, "status", QStringLiteral("draft"));
  change.signedAt = SyncDate::parse(row.contains("signed_at") ? row["signed_at"] : Json());
  change.signerName = jsonOptString(row, "signer_name");
  change.signatureUrl = jsonOptString(row, "signature_url");
  // This desk's picture was its own signing's: a copy that brings another
  // signing, or none (this desk's refused and taken back), leaves it off.
  if (stored && stored->signaturePath &&
      !keepsTheSigning(stored->status == u"signed", stored->signedAt, change.status.value() == u"signed",
                       change.signedAt.value()))
    change.signaturePath = std::nullopt;
  // Only a row that carries the author's key changes it (a null clears it); the signature's path is never pulled.
  if (row.contains("created_by")) change.createdBy = jsonOptString(row, "created_by");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
