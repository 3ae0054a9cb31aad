#pragma once

#include "data/lifecycle/device_only_files.h"
#include "data/sync/pending_upload_retrier.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace qiv {

class ConsentRepository;
class Database;
class PatientDocumentRepository;
class PrescriptionRepository;

// The per-table rules of the pending-upload retrier that do not need a
// repository of their own.
struct UploadTargets {
  // A table whose rows keep the file's path and link in two columns; the
  // retrier's plain test tells whether the row still waits for its file.
  static PendingUploadTarget pathUrl(QString table, QString pathColumn, QString urlColumn,
                                     std::function<QCoro::Task<>(LocalFileRecord file, QString link)> link);

  // The files of patient documents ("local_path", "remote_url"); the link is
  // recorded through the repository, which queues the row.
  static PendingUploadTarget patientDocuments(PatientDocumentRepository& repository);
  // The consent signatures ("signature_path", "signature_url"), linked the same way.
  static PendingUploadTarget consents(ConsentRepository& repository);

  // The photos of prescriptions (in "images_json"): a photo still waits
  // while its prescription lists it without a link; the link is recorded
  // through the repository (`saveImageUrl`) under the rule of `mayWriteRxImage`.
  static PendingUploadTarget prescriptionPhotos(Database& db, PrescriptionRepository& repository,
                                                std::function<bool()> canSignRx,
                                                std::function<QCoro::Task<bool>(LocalFileRecord)> chartScope);

  // The prescription still lists this photo without a link (and is neither
  // deleted nor another clinic's).
  static QCoro::Task<bool> rxImageWaiting(Database& db, LocalFileRecord file);

  // Whether the member may link this prescription photo: a member who signs
  // prescriptions always may; otherwise the photo must still await its link,
  // a signed prescription only takes photos that already carry an id, and
  // the member must be allowed to write the patient's chart (`chartScope`).
  static QCoro::Task<bool> mayWriteRxImage(Database& db, LocalFileRecord file, bool canSignRx,
                                           std::function<QCoro::Task<bool>(LocalFileRecord)> chartScope);
};

}  // namespace qiv
