#pragma once

#include "core/utils/json.h"
#include "domain/forms/intake_form_repository.h"

namespace qiv {

class Connection;
class Database;
class SyncContract;
struct PendingIntakeRow;

// Intakes patients sent through their link (`pending_intakes`), written on the
// server and only pulled here; building it registers the pull handler.
class OfflinePendingIntakeRepository : public PendingIntakeRepository {
 public:
  OfflinePendingIntakeRepository(Database& db, SyncContract& sync);

  QCoro::Task<QList<PendingIntake>> getPendingForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<PendingIntake>>> watchPendingForPatient(QString patientId) override;

  static void applyRemote(Connection& c, const Json& row);
  static PendingIntake toEntity(const PendingIntakeRow& row);
  static QList<PendingIntake> openIntakes(Connection& c, const QString& patientId);

 private:
  Database& db_;
  SyncContract& sync_;
};

}  // namespace qiv
