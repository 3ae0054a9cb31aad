#pragma once

#include "core/utils/json.h"
#include "domain/forms/intake_form_repository.h"

namespace qiv {

class Connection;
class Database;
class Permissions;
class SyncContract;
struct PendingIntakeRow;

// Intakes patients sent through their link (`pending_intakes`), written on the
// server and only pulled here; building it registers the pull handler.
class OfflinePendingIntakeRepository : public PendingIntakeRepository {
 public:
  // Without `permissions` every attach is refused.
  OfflinePendingIntakeRepository(Database& db, SyncContract& sync, Permissions* permissions = nullptr);

  QCoro::Task<QList<PendingIntake>> getPendingForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<PendingIntake>>> watchPendingForPatient(QString patientId) override;
  QCoro::Task<> markAttached(QString pendingId) override;
  // The payload of an attach: the row as read, attached, stamped.
  static Json wire(const PendingIntakeRow& row, const DateTime& stamp);

  static void applyRemote(Connection& c, const Json& row);
  static PendingIntake toEntity(const PendingIntakeRow& row);
  static QList<PendingIntake> openIntakes(Connection& c, const QString& patientId);

 private:
  Database& db_;
  SyncContract& sync_;
  Permissions* permissions_;
};

}  // namespace qiv
