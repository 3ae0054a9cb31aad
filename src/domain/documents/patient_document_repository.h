#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/patient_document.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace qiv {

// A deleted document's file still on this device.
struct DeletedDocumentFile {
  QString id;
  QString path;
  friend bool operator==(const DeletedDocumentFile&, const DeletedDocumentFile&) = default;
};

// The documents kept on patients' records. Adding, deleting and restoring
// need the patient records right for the document's patient (AccessRefused).
class PatientDocumentRepository {
 public:
  static constexpr const char* kRemoteTable = "patient_documents";
  virtual ~PatientDocumentRepository() = default;

  // Live documents, newest first.
  virtual QCoro::Task<QList<PatientDocument>> getDocumentsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<PatientDocument>>> watchDocumentsForPatient(QString patientId) = 0;
  // Inserts or replaces the document; the first author stays, else the
  // signed-in user becomes it. A stored document never moves to another patient.
  virtual QCoro::Task<> saveDocument(PatientDocument document) = 0;
  // The uploaded file's reference (none clears it); nothing for an unknown id.
  virtual QCoro::Task<> saveRemoteUrl(QString id, std::optional<QString> url) = 0;
  // Soft delete and its undo; nothing for an unknown id.
  virtual QCoro::Task<> deleteDocument(QString id) = 0;
  virtual QCoro::Task<> restoreDocument(QString id) = 0;
  // Those of `ids` that are live documents.
  virtual QCoro::Task<QSet<QString>> liveDocumentIds(QList<QString> ids) = 0;
  // Deleted documents last written before `cutoff` whose file is still on this
  // device and may go: no change of theirs waits to be sent, and the file was
  // uploaded or the deletion is no longer held in the outbox at all.
  virtual QCoro::Task<std::vector<DeletedDocumentFile>> deletedLocalFiles(DateTime cutoff) = 0;
  // Forgets the device path of a deleted document whose file was removed.
  virtual QCoro::Task<> forgetLocalPath(QString id) = 0;
};

}  // namespace qiv
