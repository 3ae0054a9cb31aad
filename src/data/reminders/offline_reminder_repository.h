#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/tables/reminders_table.h"
#include "data/reminders/reminder_repository.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class ReminderNotifications;
class SyncContract;

// The only writer of `reminders`, replicated as "reminders". Each write
// commits its row, its outbox entry and its audit entry as one unit, checked
// inside that unit against the member's scheduling right and, for a
// patient's reminder, the dentist scope of that patient (the stored row's
// patient too). A change of some columns travels as those columns, unless
// the whole row still waits to be sent. Local writes leave the alarms to
// their callers; a pulled row that changes an alarm re-arms it here, since
// changes of other devices arrive no other way.
class OfflineReminderRepository : public QObject, public ReminderRepository {
  Q_OBJECT

 public:
  static inline const QString kRemoteTable = QStringLiteral("reminders");

  // `notifications` may be null: pulled rows then arm nothing.
  OfflineReminderRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                            ReminderNotifications* notifications, QObject* parent = nullptr);
  ~OfflineReminderRepository() override;

  QCoro::Task<QList<Reminder>> getRemindersForPatient(QString patientId) override;
  QCoro::Task<QList<Reminder>> getPendingReminders() override;
  QCoro::Task<> saveReminder(Reminder reminder) override;
  QCoro::Task<bool> createForRecord(Reminder reminder) override;
  QCoro::Task<> updateStatus(QString id, QString status) override;
  QCoro::Task<> updateStatusFrom(QString id, QString shown, QString status) override;
  QCoro::Task<> deleteReminder(QString id) override;
  QCoro::Task<> deleteAdded(Reminder added) override;
  QCoro::Task<> restoreReminder(QString id) override;
  QCoro::Task<> applySendStamp(QString id, DateTime sentAt) override;

  // The start of the live visit a visit reminder was made for; none otherwise.
  QCoro::Task<std::optional<DateTime>> visitStartOf(Reminder reminder);
  // A list's lookups in one read each, however many reminders it holds:
  // the display names of live patients and the starts of live visits.
  QCoro::Task<QHash<QString, QString>> patientNamesOf(QStringList patientIds);
  QCoro::Task<QHash<QString, DateTime>> visitStartsOf(QStringList visitIds);

  // The changed fields of `reminder` over the stored row, as column name and
  // wire value, in column order.
  static Json savedChanges(const ReminderRow& stored, const Reminder& reminder);
  // A sent copy moved to another time is sent again.
  static bool resendsOnMove(const ReminderRow& stored, const Reminder& reminder);
  // Whether a pulled change touches what the alarm shows or when it rings.
  static bool alarmChanged(const std::optional<ReminderRow>& before, const ReminderRow& after);

  // Tests and the wiring: the handler's pulled-row merge. `alarmChanges`
  // receives the ids whose alarm must be looked at again (and whether the
  // row before had one).
  using AlarmChange = std::function<void(const QString& id, bool hadAlarm)>;
  static void applyRemote(Connection& c, const Json& row, const AlarmChange& alarmChanges);

 private:
  struct Pulled;
  using Mutate = std::function<bool(ReminderRow& row)>;
  // `held`: columns the write names as they stand, each with its value as its
  // base, so that the server refuses the write where another desk changed one.
  // `refusedIfRemoved`: a member's choice over a reminder removed meanwhile is
  // refused (ChangedElsewhereRefused), where the app's own writes leave it be.
  QCoro::Task<> writeColumns(QString id, QStringList changed, bool restoring, Mutate mutate, QStringList held = {},
                             bool refusedIfRemoved = false);
  QCoro::Task<> rearm(std::vector<std::pair<QString, bool>> changes);
  void takePulled();

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  ReminderNotifications* notifications_;
  std::shared_ptr<Pulled> pulled_;
};

}  // namespace qiv
