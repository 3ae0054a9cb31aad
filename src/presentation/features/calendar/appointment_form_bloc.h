#pragma once

#include "core/errors/app_exception.h"
#include "domain/entities/appointment.h"
#include "domain/entities/patient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <optional>

namespace qiv {

class AppointmentRepository;
class BookingReminders;
class OfflineAppointmentSeriesRepository;
class PatientRepository;

// The signed-in member may not change the schedule: nothing was written.
class SchedulingWriteRefused : public AppException {
 public:
  SchedulingWriteRefused()
      : AppException(QStringLiteral("SchedulingWriteRefused: schedulingWrite is blocked for this member")) {}
};

// What the form asks to save.
struct SaveAppointment {
  std::optional<Appointment> existing;
  QString patientId;
  DateTime start;
  DateTime end;
  QString operatoryId;
  QString notes;
  QString status = QStringLiteral("Scheduled");  // the older display word
  std::optional<QString> providerId;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  std::optional<QString> typeCode;
  // The visits of its chair the member booked it over on purpose (none: no clash was asked about).
  std::optional<QString> clashesAccepted;
  bool sendReminder = false;
  std::optional<QString> frequency;  // "daily", "weekly" or "monthly" for a series
  int interval = 1;
  int count = 1;
  bool jalali = false;
  friend bool operator==(const SaveAppointment&, const SaveAppointment&) = default;
};

struct AppointmentFormState {
  bool isLoadingPatients = false;
  QList<Patient> patients;
  bool isSubmitting = false;
  bool success = false;
  std::exception_ptr failure;  // only on the state right after the failed step
  std::optional<Appointment> savedAppointment;
  // The visits were written but a reminder step failed: the booking stands.
  bool reminderFailed = false;
  friend bool operator==(const AppointmentFormState&, const AppointmentFormState&) = default;
};

// The state holder of one opening of the appointment form: the patients of
// its picker, the save of one visit or a series, and the cancellation of the
// rest of a series. The ids of what it writes are fixed for the opening, so
// that saving again after a failure rewrites the same rows instead of
// booking twice.
class AppointmentFormBloc : public QObject {
  Q_OBJECT
 public:
  using State = AppointmentFormState;
  using Clock = std::function<DateTime()>;

  AppointmentFormBloc(AppointmentRepository& appointments, PatientRepository& patients,
                      OfflineAppointmentSeriesRepository& series, BookingReminders& reminders,
                      std::function<bool()> canWriteSchedule, std::function<int()> reminderLeadDays, Clock clock = {},
                      QObject* parent = nullptr);

  const State& state() const { return state_; }

  QCoro::Task<> loadPatients();
  QCoro::Task<> save(SaveAppointment request);
  QCoro::Task<> cancelSeries(QString seriesId);

  // The ids this opening writes: a single new visit, the series and its i-th visit.
  const QString& visitId() const { return visitId_; }
  const QString& seriesId() const { return seriesId_; }
  QString occurrenceId(int index) const;

 Q_SIGNALS:
  void stateChanged(const qiv::AppointmentFormState& state);

 private:
  struct AddressOnce;
  void emitState(State next);
  // A write starts: the refusal published and false when the member may not
  // write the schedule; else the form submitting (its reminder failure
  // cleared when asked).
  bool beginWrite(bool clearsReminderFailure);
  // A write that threw: the form no longer submitting, with the failure.
  void writeFailed(std::exception_ptr failure);
  Appointment instance(const SaveAppointment& e, std::optional<QString> id, std::optional<QString> seriesId,
                       std::optional<DateTime> start, std::optional<DateTime> end) const;
  QCoro::Task<Appointment> persist(SaveAppointment e, Appointment visit, std::shared_ptr<AddressOnce> address);
  QCoro::Task<Appointment> saveSeries(SaveAppointment e, std::shared_ptr<AddressOnce> address);
  QCoro::Task<std::optional<QString>> reminderAddress(QString patientId);

  AppointmentRepository& appointments_;
  PatientRepository& patients_;
  OfflineAppointmentSeriesRepository& series_;
  BookingReminders& reminders_;
  std::function<bool()> canWrite_;
  std::function<int()> leadDays_;
  Clock clock_;
  State state_;
  QString visitId_;
  QString seriesId_;
  bool reminderFailed_ = false;
};

}  // namespace qiv
