#pragma once

#include "core/utils/json.h"
#include "domain/documents/patient_document_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct PatientDocumentRow;

// Patient documents in the local store (`patient_documents`), replicated
// through sync; building it registers the table's pull handler. Each write
// commits the row, its outbox entry and its audit entry in one transaction,
// the member's right checked inside it. The device path and the author never
// leave the device; a pulled row never sets the path and names the author
// only when it carries one.
class OfflinePatientDocumentRepository : public PatientDocumentRepository {
 public:
  OfflinePatientDocumentRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<PatientDocument>> getDocumentsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<PatientDocument>>> watchDocumentsForPatient(QString patientId) override;
  QCoro::Task<> saveDocument(PatientDocument document) override;
  QCoro::Task<> saveRemoteUrl(QString id, std::optional<QString> url) override;
  QCoro::Task<> deleteDocument(QString id) override;
  QCoro::Task<> restoreDocument(QString id) override;
  QCoro::Task<QSet<QString>> liveDocumentIds(QList<QString> ids) override;
  QCoro::Task<std::vector<DeletedDocumentFile>> deletedLocalFiles(DateTime cutoff) override;
  QCoro::Task<> forgetLocalPath(QString id) override;

  static void applyRemote(Connection& c, const Json& row);
  static PatientDocument toEntity(const PatientDocumentRow& row);
  static Json payloadOf(const PatientDocumentRow& row);

 private:
  // Writes a changed copy of the stored row; `checked` asks the right for its patient.
  QCoro::Task<> rewrite(QString id, std::function<void(PatientDocumentRow&)> change, bool checked);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
