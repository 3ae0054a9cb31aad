#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "core/utils/value_watch.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/tables/appointments_table.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// Told of every local change of a visit, after it committed.
class AppointmentChangeListener {
 public:
  virtual ~AppointmentChangeListener() = default;
  // The name its failures are logged under.
  virtual QString name() const = 0;
  // `previous`: the visit before the write when it existed and was live.
  virtual QCoro::Task<> onChanged(std::optional<Appointment> previous, Appointment current) = 0;
  virtual QCoro::Task<> onDeleted(Appointment appointment) = 0;
};

// The listeners in order; one that fails is logged and the next still runs.
class AppointmentChangeListeners : public AppointmentChangeListener {
 public:
  void add(std::shared_ptr<AppointmentChangeListener> listener) { listeners_.push_back(std::move(listener)); }
  QString name() const override { return QStringLiteral("AppointmentChangeListeners"); }
  QCoro::Task<> onChanged(std::optional<Appointment> previous, Appointment current) override;
  QCoro::Task<> onDeleted(Appointment appointment) override;

 private:
  std::vector<std::shared_ptr<AppointmentChangeListener>> listeners_;
};

// Moves a treatment plan on when one of its visits is completed.
using PlanVisitStarter = std::function<QCoro::Task<>(QString planId, int visitNumber)>;

// One row of the visit tally of the calendar's day markers.
struct VisitCountRow {
  DateTime start;
  QString status;
  QString visitStatus;
};

// One status write of a stored visit: the row after it, its change set and its payload.
struct VisitStatusWrite {
  AppointmentRow after;
  AppointmentsCompanion change;
  Json payload;
};

// The clinic's visits on this device (`appointments`), replicated as
// "appointments". Every write is checked against the member's scheduling
// right for the visit's patient inside the unit that writes the row with its
// outbox and audit entries; listeners hear of it after the commit.
class OfflineAppointmentRepository : public QObject, public AppointmentRepository {
  Q_OBJECT

 public:
  static inline const QString kRemoteTable = QStringLiteral("appointments");

  OfflineAppointmentRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                               AppointmentChangeListener& listeners, PlanVisitStarter startPlanVisit = {},
                               QObject* parent = nullptr);

  // Live visits with their patients joined.
  QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString patientId) override;  // newest first
  QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime date) override;         // the clinic day, by start
  QCoro::Task<QList<Appointment>> getAppointmentsBetween(DateTime from, DateTime to) override;
  QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString seriesId) override;
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime date) override;
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime from, DateTime to) override;
  // Visits per clinic day (cancelled and missed ones left out), for the calendar's markers.
  std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime from, DateTime to) override;

  // The instants a clinic day runs between.
  static std::pair<DateTime, DateTime> dayWindow(const DateTime& date);
  static QMap<DateTime, int> countLiveVisitsByDay(const std::vector<VisitCountRow>& rows);

  // Insert or replace one visit; saving over a deleted one brings it back.
  QCoro::Task<> saveAppointment(Appointment appointment) override;
  QCoro::Task<> saveAppointmentEdit(Appointment edited, Appointment original) override;
  QCoro::Task<> restoreAppointment(Appointment appointment) override;
  QCoro::Task<> deleteAppointment(QString id) override;
  // False when the visit is missing or deleted; nothing is written then.
  QCoro::Task<bool> setVisitStatus(QString id, QString status) override;
  QCoro::Task<bool> setConfirmationStatus(QString id, QString status) override;
  QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString id, QString expected, QString status) override;
  QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked asked) override;
  QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment before, Appointment after) override;
  // Cancels what is left of a series as one change: its visits starting after `now` that are not
  // completed, checked out, missed or cancelled, and the series record; earlier and finished visits
  // stay. Listeners hear of each visit after the commit. Answers how many visits went.
  QCoro::Task<int> cancelSeries(QString seriesId, DateTime now);

  // The status write of a stored visit (`queued`: an earlier change of it still waits to be sent;
  // `noteLine` joins its note, as a cancellation's reason does), for a writer that puts several rows
  // into one unit; the repository's own status writes go through it too. It names only the columns
  // it writes (a step's status and arrival, the patient's answer, the note), each with what `stored`
  // held there: weigh `stored` against what the caller's page showed before.
  static VisitStatusWrite statusWrite(const AppointmentRow& stored, const std::optional<QString>& visitStatus,
                                      const std::optional<QString>& confirmation, const DateTime& now,
                                      const std::optional<QString>& userId, bool queued,
                                      const std::optional<QString>& noteLine = std::nullopt);

  // A visit's note with `line` joined under what it holds.
  static QString withNoteLine(const std::optional<QString>& notes, const QString& line);

  // The pulled row's merge, on the database thread (the sync handler).
  static void applyRemote(Connection& c, const Json& row);

 private:
  // A save of `edited`; an editor's (`opened`: the visit as it opened it) takes
  // only what the member changed, merged over the row each attempt checks.
  QCoro::Task<> save(Appointment edited, std::optional<Appointment> opened, bool bringBack = false);
  QCoro::Task<bool> writeStatus(QString id, std::optional<QString> visitStatus, std::optional<QString> confirmation);
  // What a guarded status write expects of the stored visit (normalized), and the note line it adds.
  struct StatusGuard {
    std::optional<QString> confirmation;
    std::optional<QString> visit;
    std::optional<QString> noteLine;
  };
  // The same, refused with `changed` unless the stored visit holds what `guard` expects.
  QCoro::Task<VisitStatusWritten> writeStatusIf(QString id, std::optional<QString> visitStatus,
                                                std::optional<QString> confirmation, StatusGuard guard);
  // What a guarded status write makes of the visit as one attempt reads it (`queued` as statusWrite
  // takes it); none: the visit no longer holds what the write was asked over, and nothing is written.
  using StatusDerive = std::function<std::optional<VisitStatusWrite>(const AppointmentRow& stored, bool queued)>;
  // The one read–derive–commit of every guarded status write and undo: `gone` for a missing or
  // deleted visit, `changed` when `derive` refuses; listeners hear of a written one.
  QCoro::Task<VisitStatusWritten> guardedStatusWrite(QString id, StatusDerive derive);
  QCoro::Task<> afterWrite(std::optional<Appointment> previous, QString id, QString visit,
                           std::optional<QString> storedVisit, std::optional<QString> planId,
                           std::optional<int> visitNumber);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  AppointmentChangeListener& listeners_;
  PlanVisitStarter startPlanVisit_;
};

}  // namespace qiv
