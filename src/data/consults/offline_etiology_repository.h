#pragma once

#include "core/utils/json.h"
#include "domain/consults/consult_case_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct EtiologyCaseRow;

// Etiology consults in the local store (`etiology_cases`), synced as whole
// rows (13 keys); the twin of the pathology store, whose pulled-row rules,
// reads and deletion it shares.
class OfflineEtiologyRepository : public EtiologyRepository {
 public:
  static inline const QString kTag = QStringLiteral("Etiology");

  OfflineEtiologyRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<std::optional<EtiologyCase>> getCase(QString id) override;
  QCoro::Task<QList<EtiologyCase>> getCasesForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<EtiologyCase>>> watchCasesForPatient(QString patientId) override;
  QCoro::Task<QList<EtiologyCase>> getRecentCases() override;
  QCoro::Task<> deleteCase(QString id) override;

  static EtiologyCase toEntity(const EtiologyCaseRow& row);
  static void applyRemote(Connection& c, const Json& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
