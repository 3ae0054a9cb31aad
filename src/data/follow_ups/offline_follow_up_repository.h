#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/follow_ups/follow_up_repository.h"
#include "data/local/tables/follow_ups_table.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
template <typename T>
class ValueWatch;

// What a manual follow-up may carry besides its due day, note, patient and provider.
struct ManualFollowUpOptions {
  std::optional<QString> assigneeId;
  std::optional<QString> handlerRole;
  // A caller's own id (the visit assistant's is derived from its line); a new
  // random one otherwise.
  std::optional<QString> id;
  std::optional<QString> sourceId;
};

// The only writer of `follow_ups`, replicated as "follow_ups". Engine writes
// are not audited; every change travels as the whole row, with the names of
// the columns it changed.
class OfflineFollowUpRepository : public FollowUpRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("follow_ups");
  static constexpr int kChunk = 500;

  // `permissions` decide whether staff may change follow-ups (the contact
  // right); without them no staff change is allowed. The engine's writes do
  // not ask.
  OfflineFollowUpRepository(Database& db, SyncContract& sync, ClinicSession& session,
                            Permissions* permissions = nullptr);

  QCoro::Task<QList<FollowUp>> getForEngine(QSet<QString> ids, QSet<QString> kinds) override;
  QCoro::Task<> applyEngineWrites(std::vector<FollowUpWrite> writes) override;

  // ---- Staff's changes. Each throws LocalDataChangedException or
  // FollowUpWriteRefused (no contact right) before it reads anything; the
  // row and its queued change commit together. A change writes only its own
  // columns and `updated_at`, so the engine's or another member's writes of
  // other columns survive. An id without a live row changes nothing.

  // Whether the signed-in member may contact patients, so change follow-ups.
  bool mayContact() const;
  // A new manual follow-up due on the calendar day of `due`. A chosen id whose
  // follow-up was deleted comes back as this one; one that is live fails with
  // the store's constraint error, and nothing is queued.
  QCoro::Task<FollowUp> addManual(DateTime due, QString note, std::optional<QString> patientId,
                                  std::optional<QString> providerId, ManualFollowUpOptions options = {});
  // `status` "done" or "closed"; the reason stays only on a close. A finished
  // follow-up is left as it is; the close is stamped after the last reopening.
  QCoro::Task<> finish(QString id, QString status, std::optional<QString> reason);
  // A finished follow-up opens again in a new contact cycle (epoch + 1).
  QCoro::Task<> reopen(QString id);
  // Priority 2; the assignee only when one is given.
  QCoro::Task<> markUrgent(QString id, std::optional<QString> assigneeId);
  // Hidden until the calendar day of `until`; none brings it back.
  QCoro::Task<> snooze(QString id, std::optional<DateTime> until);
  // Taken by the signed-in member now, whoever held it; `release` clears it.
  QCoro::Task<> claim(QString id, bool release);
  QCoro::Task<> setNote(QString id, QString note);
  // A person and a role, a role alone, or no one.
  QCoro::Task<> assign(QString id, std::optional<QString> userId, std::optional<QString> role);
  // Only a manual follow-up is ever deleted.
  QCoro::Task<> deleteManual(QString id);

  // The clinic's open and waiting follow-ups and those finished (or, never
  // finished, last changed) since `since`.
  std::unique_ptr<ValueWatch<QList<FollowUp>>> watchListed(DateTime since);
  // A patient's follow-ups of every status, newest first.
  std::unique_ptr<ValueWatch<QList<FollowUp>>> watchForPatient(QString patientId);
  // The same, read once.
  QCoro::Task<QList<FollowUp>> forPatient(QString patientId);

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
  // One chunk of the engine's writes: read, derived and committed in a unit
  // that throws StoredRowChanged when a row of its ids moved since the read.
  QCoro::Task<> writeEngineChunk(const std::vector<FollowUpWrite>& writes, size_t at, size_t end);
  void checkStaffWrite() const;
  // The common road of staff's changes: the transform's follow-up, or none
  // when it has nothing to do.
  QCoro::Task<> personal(QString id, QSet<QString> changed,
                         std::function<std::optional<FollowUp>(const FollowUp&)> transform);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions* permissions_ = nullptr;
};

}  // namespace qiv
