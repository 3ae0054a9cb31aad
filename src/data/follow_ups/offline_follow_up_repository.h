#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/follow_ups/follow_up_repository.h"
#include "data/local/tables/follow_ups_table.h"

#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;

// The only writer of `follow_ups`, replicated as "follow_ups". Engine writes
// are not audited; every change travels as the whole row, with the names of
// the columns it changed.
class OfflineFollowUpRepository : public FollowUpRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("follow_ups");
  static constexpr int kChunk = 500;

  OfflineFollowUpRepository(Database& db, SyncContract& sync, ClinicSession& session);

  QCoro::Task<QList<FollowUp>> getForEngine(QSet<QString> ids, QSet<QString> kinds) override;
  QCoro::Task<> applyEngineWrites(std::vector<FollowUpWrite> writes) override;

  static FollowUp toEntity(const FollowUpRow& row);
  // The wire payload of a stored row; `changed`, when given, travels sorted
  // as "changed_columns". The creator never travels: the backend records it.
  static Json payloadOf(const FollowUpRow& row, const std::optional<QSet<QString>>& changed = std::nullopt);
  // The row a follow-up is stored as, in the clinic.
  static FollowUpRow rowOf(const FollowUp& followUp, const QString& clinicId);
  // The stored follow-up with the engine's values of the `changed` columns;
  // who it is about, who made it and when come from the stored row, and the
  // stamp from the engine's.
  static FollowUp merge(const FollowUp& stored, const FollowUp& engine, const QSet<QString>& changed);
  // The handler's pulled-row merge.
  static void applyRemote(Connection& c, const Json& row, const QString& sessionClinicId);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
