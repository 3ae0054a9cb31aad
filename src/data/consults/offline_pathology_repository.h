#pragma once

#include "core/utils/json.h"
#include "domain/consults/consult_case_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct PathologyCaseRow;

// Pathology consults in the local store (`pathology_cases`), synced as whole
// rows (16 keys); building it registers the table's pull handler. Pictures
// still waiting for their upload live in the consult image store and leave
// with a case deleted here.
class OfflinePathologyRepository : public PathologyRepository {
 public:
  static inline const QString kTag = QStringLiteral("Pathology");

  OfflinePathologyRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<std::optional<PathologyCase>> getCase(QString id) override;
  QCoro::Task<QList<PathologyCase>> getCasesForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<PathologyCase>>> watchCasesForPatient(QString patientId) override;
  QCoro::Task<QList<PathologyCase>> getRecentCases() override;
  QCoro::Task<> deleteCase(QString id) override;

  static PathologyCase toEntity(const PathologyCaseRow& row);
  static void applyRemote(Connection& c, const Json& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
