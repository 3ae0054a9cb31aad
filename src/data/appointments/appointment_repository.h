#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/value_watch.h"
#include "data/appointments/guarded_write.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

namespace qiv {

// A visit to be saved was deleted, here or on another device: a form left
// open never brings a deleted visit back.
class AppointmentGoneException : public AppException, public KnownFailure {
 public:
  explicit AppointmentGoneException(QString appointmentId)
      : AppException(QStringLiteral("AppointmentGoneException(") + appointmentId + u')',
                     QStringLiteral("AppointmentGoneException")),
        appointmentId_(std::move(appointmentId)) {}
  const QString& appointmentId() const { return appointmentId_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString appointmentId_;
};

// A status change asked about the visit as it stood: it is written only while
// the stored visit still has the status the question was asked about.
struct VisitStatusAsked {
  QString id;
  QString expected;                 // the visit status the member saw (any spelling)
  QString status;                   // the status written
  std::optional<QString> noteLine;  // joined to the visit's note in the same write (a cancellation's reason)
};

// What a guarded status write (or its undo) found: `before` the visit as it
// stood when the write was weighed (the visit as it is now, when `changed`),
// `after` the visit as the write left it (only when written).
struct VisitStatusWritten {
  GuardedWrite outcome = GuardedWrite::gone;
  std::optional<Appointment> before;
  std::optional<Appointment> after;
};

// The one road by which the rest of the app reads and writes the clinic's
// visits. Reads give live visits with their patients joined.
class AppointmentRepository {
 public:
  virtual ~AppointmentRepository() = default;

  virtual QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString patientId) = 0;  // newest first
  // The visits of one clinic day: those starting on it and one of the day
  // before that runs past midnight into it, in order of start.
  virtual QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime date) = 0;
  virtual QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString seriesId) = 0;
  // The visits starting from `from` until `to` (instants), in order of start;
  // a store without a read of its own reads them a clinic day at a time.
  virtual QCoro::Task<QList<Appointment>> getAppointmentsBetween(DateTime from, DateTime to) {
    QList<Appointment> out;
    for (DateTime day = ClinicClock::dayOf(from); ClinicClock::dayStart(day).isBefore(to);
         day = DateTime::local(day.year(), day.month(), day.day() + 1))
      for (const Appointment& a : co_await getAppointmentsForDate(day))
        if (!a.startTime.isBefore(from) && a.startTime.isBefore(to)) out.append(a);
    co_return out;
  }
  virtual std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString patientId) = 0;
  // The visits of one clinic day as getAppointmentsForDate reads them.
  virtual std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime date) = 0;
  virtual std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime from, DateTime to) = 0;
  // Visits per clinic day, cancelled and missed ones left out.
  virtual std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime from, DateTime to) = 0;

  // Throws AppointmentGoneException when the visit was deleted meanwhile.
  virtual QCoro::Task<> saveAppointment(Appointment appointment) = 0;
  // An editor's save of `edited`, made from `original`, the visit as the
  // editor opened it: what the editor left as it was keeps what the store
  // holds now (another device's change pulled meanwhile). Throws as
  // saveAppointment does.
  virtual QCoro::Task<> saveAppointmentEdit(Appointment edited, Appointment original) {
    (void)original;
    return saveAppointment(std::move(edited));
  }
  // As saveAppointment, and a visit deleted before comes back (the demo
  // patient's, added again after her removal): a save alone never brings one back.
  virtual QCoro::Task<> restoreAppointment(Appointment appointment) { return saveAppointment(std::move(appointment)); }
  virtual QCoro::Task<> deleteAppointment(QString id) = 0;
  // False when the visit is missing or deleted.
  virtual QCoro::Task<bool> setVisitStatus(QString id, QString status) = 0;
  virtual QCoro::Task<bool> setConfirmationStatus(QString id, QString status) = 0;
  // The answer written only while the stored one (normalized) is still `expected`: a change another
  // device made meanwhile is never overwritten.
  virtual QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString id, QString expected, QString status) = 0;
  // A status change (and the note line it brings) written only while the stored visit status is still the
  // one asked about: a visit another desk moved on meanwhile is left as it is (`changed`, with the visit now).
  virtual QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked asked) = 0;
  // Takes back a status write that left `after` over `before`: the columns the write changed (status,
  // confirmation, arrival, note) are put back as `before` held them, only while each still holds what the
  // write left; otherwise nothing is written (`changed`, with the visit as it is now).
  virtual QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment before, Appointment after) = 0;
};

}  // namespace qiv
