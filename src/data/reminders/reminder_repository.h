#pragma once

#include "domain/entities/reminder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace qiv {

// The clinic's reminders: desktop alarms for the staff and the patients'
// e-mail and SMS copies.
class ReminderRepository {
 public:
  virtual ~ReminderRepository() = default;

  // The patient's live reminders, by due time.
  virtual QCoro::Task<QList<Reminder>> getRemindersForPatient(QString patientId) = 0;
  // Every live pending reminder, by due time.
  virtual QCoro::Task<QList<Reminder>> getPendingReminders() = 0;
  // A new reminder, or the changed fields of a live one; a deleted one stays deleted.
  virtual QCoro::Task<> saveReminder(Reminder reminder) = 0;
  // Inserts a reminder made for a record (a visit) unless a live reminder of
  // its patient for that record and channel exists, checked in the writing
  // unit; a deleted row of the same id is written over. Answers whether it wrote.
  virtual QCoro::Task<bool> createForRecord(Reminder reminder) = 0;
  // Missing and deleted reminders are left alone.
  virtual QCoro::Task<> updateStatus(QString id, QString status) = 0;
  // The same from a menu or list that showed the reminder as `shown`: when
  // its status moved meanwhile (marked done on another desk), or the reminder
  // was removed there, nothing is written and ChangedElsewhereRefused says
  // what it is now.
  virtual QCoro::Task<> updateStatusFrom(QString id, QString shown, QString status) {
    (void)shown;
    co_await updateStatus(std::move(id), std::move(status));
  }
  virtual QCoro::Task<> deleteReminder(QString id) = 0;
  // The undo of an addition: deletes the reminder only while it still holds
  // what the addition wrote (its status, title, due time and note); marked
  // done or changed on another desk since, nothing is deleted and
  // ChangedElsewhereRefused names what it holds now.
  virtual QCoro::Task<> deleteAdded(Reminder added) { co_await deleteReminder(std::move(added.id)); }
  // Undoes a soft delete; a missing or live reminder is left alone.
  virtual QCoro::Task<> restoreReminder(QString id) = 0;
  // Notes on this device when a copy went out; the backend keeps its own.
  virtual QCoro::Task<> applySendStamp(QString id, DateTime sentAt) = 0;
};

}  // namespace qiv
