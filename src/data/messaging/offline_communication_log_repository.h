#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/tables/communication_log_table.h"
#include "domain/messaging/communication_log_repository.h"

#include <QObject>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The only writer of `communication_log`, replicated as "communication_log".
// A write commits its row, its outbox entry and its audit entry as one unit,
// checked inside that unit against the member's right to contact patients.
class OfflineCommunicationLogRepository : public QObject, public CommunicationLogRepository {
  Q_OBJECT

 public:
  static inline const QString kRemoteTable = QStringLiteral("communication_log");
  static inline const QString kTag = QStringLiteral("CommunicationLog");

  OfflineCommunicationLogRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                                    QObject* parent = nullptr);

  QCoro::Task<> log(CommunicationEntry entry) override;
  QCoro::Task<QList<CommunicationEntry>> getRecent(std::optional<DateTime> before, std::optional<QString> beforeId,
                                                   bool failedOnly, int limit) override;
  QCoro::Task<QList<CommunicationEntry>> getForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<CommunicationEntry>>> watchForPatient(QString patientId) override;

  static CommunicationEntry toEntity(const CommunicationLogRow& row);
  // Tests and the wiring: the handler's pulled-row merge.
  static void applyRemote(Connection& c, const Json& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
