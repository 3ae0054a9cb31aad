/*
 * Builds the rules by which the pending-upload retrier tells whether a file still waits, whether
 * it may be written and where its link is recorded. Tables with a path and a link column need only
 * those names and a link callback. Prescription photos sit in a JSON list, so their target brings
 * its own waiting test and write check, both of which read the row afresh through the database.
 * The callbacks hold references to the repositories and the database, which must therefore outlive
 * the targets.
 */
#include "data/sync/upload_targets.h"

#include "data/local/database.h"
#include "domain/consents/consent_repository.h"
#include "domain/documents/patient_document_repository.h"
#include "domain/entities/prescription.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_status.h"

namespace qiv {

namespace {

// What both photo checks read of a prescription, copied out of the result inside the query so that
// it can be used after `db.run` has returned. `images` is none when the column is NULL.
struct RxRow {
  QString status;
  std::optional<QString> images;
};

}  // namespace

PendingUploadTarget UploadTargets::pathUrl(QString table, QString pathColumn, QString urlColumn,
                                           std::function<QCoro::Task<>(LocalFileRecord, QString)> link) {
  PendingUploadTarget target;
  target.table = std::move(table);
  target.pathColumn = std::move(pathColumn);
  target.urlColumn = std::move(urlColumn);
  target.link = std::move(link);
  return target;
}

PendingUploadTarget UploadTargets::patientDocuments(PatientDocumentRepository& repository) {
  return pathUrl(QString::fromLatin1(PatientDocumentRepository::kRemoteTable), QStringLiteral("local_path"),
                 QStringLiteral("remote_url"), [&repository](LocalFileRecord file, QString link) -> QCoro::Task<> {
                   co_await repository.saveRemoteUrl(file.id, link);
                 });
}

PendingUploadTarget UploadTargets::consents(ConsentRepository& repository) {
  return pathUrl(QString::fromLatin1(ConsentRepository::kRemoteTable), QStringLiteral("signature_path"),
                 QStringLiteral("signature_url"), [&repository](LocalFileRecord file, QString link) -> QCoro::Task<> {
                   co_await repository.saveSignatureUrl(file.id, file.path, link);
                 });
}

PendingUploadTarget UploadTargets::prescriptionPhotos(Database& db, PrescriptionRepository& repository,
                                                      std::function<bool()> canSignRx,
                                                      std::function<QCoro::Task<bool>(LocalFileRecord)> chartScope) {
  PendingUploadTarget target;
  target.table = QString::fromLatin1(PrescriptionRepository::kRemoteTable);
  target.link = [&repository](LocalFileRecord file, QString link) -> QCoro::Task<> {
    // Here `file.id` names the prescription, which can list several photos, so the path is passed
    // along to single out the photo.
    co_await repository.saveImageUrl(file.id, file.path, link);
  };
  target.waiting = [&db](LocalFileRecord file) { return rxImageWaiting(db, file); };
  // The right to sign is asked at each check, not when the target is built, so a change of role
  // during the session counts. An empty `canSignRx` counts as no right.
  target.writeCheck = [&db, canSignRx, chartScope](LocalFileRecord file) {
    return mayWriteRxImage(db, file, canSignRx && canSignRx(), chartScope);
  };
  return target;
}

QCoro::Task<bool> UploadTargets::rxImageWaiting(Database& db, LocalFileRecord file) {
  const auto row = co_await db.run([file](Connection& c) -> std::optional<RxRow> {
    std::optional<RxRow> row;
    c.query(
        QStringLiteral("SELECT status, images_json FROM prescriptions WHERE id = ? AND deleted = 0 AND clinic_id = ?"),
        {file.id, file.clinicId}, [&row](const ResultRow& r) {
          if (!row) row = RxRow{r.text(0), r.isNull(1) ? std::nullopt : std::optional<QString>(r.text(1))};
        });
    return row;
  });
  // A deleted prescription, or one of another clinic, yields no row here, so its photo no longer
  // waits.
  if (!row) co_return false;
  // With a.jpg linked and b.jpg not, b.jpg gives true and a.jpg false; a path the list no longer
  // holds gives false too.
  for (const RxImage& image : decodeRxImages(row->images))
    if (image.path == file.path && !image.hasUrl()) co_return true;
  co_return false;
}

QCoro::Task<bool> UploadTargets::mayWriteRxImage(Database& db, LocalFileRecord file, bool canSignRx,
                                                 std::function<QCoro::Task<bool>(LocalFileRecord)> chartScope) {
  const auto row = co_await db.run([file](Connection& c) -> std::optional<RxRow> {
    std::optional<RxRow> row;
    c.query(QStringLiteral("SELECT status, images_json FROM prescriptions WHERE id = ?"), {file.id},
            [&row](const ResultRow& r) {
              if (!row)
                row = RxRow{r.isNull(0) ? QString() : r.text(0),
                            r.isNull(1) ? std::nullopt : std::optional<QString>(r.text(1))};
            });
    return row;
  });
  // This comes before the signer's shortcut: with no local row even a member who signs is refused.
  if (!row) co_return false;
  if (canSignRx) co_return true;
  // A copy, so that it can be used once the loop over the decoded list has ended.
  std::optional<RxImage> photo;
  for (const RxImage& image : decodeRxImages(row->images)) {
    if (image.path == file.path && image.awaitsLink()) {
      photo = image;
      break;
    }
  }
  if (!photo) co_return false;
  // A signed prescription with a photo that has no id stops here; the same photo on an unsigned
  // one, or a photo with an id on a signed one, goes on to the chart check.
  if (RxStatus::normalize(row->status) == u"signed" && !photo->hasId()) co_return false;
  // An empty `chartScope` refuses. The chart is asked last, once the local row has passed.
  if (!chartScope) co_return false;
  co_return co_await chartScope(file);
}

}  // namespace qiv
