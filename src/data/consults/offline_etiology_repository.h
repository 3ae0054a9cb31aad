#pragma once

#include "core/utils/json.h"
#include "domain/consults/consult_case_repository.h"

#include <memory>

namespace qiv {

class AiAnalysisDatasource;
class ClinicSession;
class Connection;
class Database;
class GoneCaseImages;
class ObjectFileStore;
class Permissions;
class SyncContract;
struct EtiologyCaseRow;

// Etiology consults in the local store (`etiology_cases`), synced as whole
// rows (13 keys); the twin of the pathology store, whose pulled-row rules,
// reads and deletion it shares.
class OfflineEtiologyRepository : public EtiologyRepository {
 public:
  static inline const QString kTag = QStringLiteral("Etiology");

  // Without `ai` a submission fails as AI not set up; without `storage`
  // every picture stays on this device.
  OfflineEtiologyRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                            AiAnalysisDatasource* ai = nullptr, ObjectFileStore* storage = nullptr);

  QCoro::Task<std::optional<EtiologyCase>> getCase(QString id) override;
  QCoro::Task<QList<EtiologyCase>> getCasesForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<EtiologyCase>>> watchCasesForPatient(QString patientId) override;
  QCoro::Task<QList<EtiologyCase>> getRecentCases() override;
  QCoro::Task<> deleteCase(QString id) override;
  QCoro::Task<EtiologyCase> submitCase(EtiologyCaseInput input) override;
  QCoro::Task<int> retryPendingImageUploads() override;
  QCoro::Task<bool> saveImageUrl(QString caseId, QString path, QString url) override;

  static EtiologyCase toEntity(const EtiologyCaseRow& row);
  // `gone` notes the pictures of a case the row takes away.
  static void applyRemote(Connection& c, const Json& row, GoneCaseImages* gone = nullptr);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  AiAnalysisDatasource* ai_;
  ObjectFileStore* storage_;
  std::shared_ptr<GoneCaseImages> gone_;
  std::shared_ptr<bool> passing_ = std::make_shared<bool>(false);
  // Gone with the repository: a pass still running records no more URLs.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace qiv
