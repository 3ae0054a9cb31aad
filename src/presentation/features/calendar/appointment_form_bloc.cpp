/*
 * Loads the patients for the booking form, saves one visit or a repeating series, and cancels what
 * is still ahead of a series. Each step changes a copy of the state and hands it to emitState,
 * which signals only real changes. save passes beginWrite first, then builds rows with instance
 * and stores them with persist, once or in the loop of saveSeries; what they throw comes back to
 * save and is published by writeFailed. Reminder trouble takes a separate path through
 * reminderFailed_. save, saveSeries, persist and cancelSeries check after waiting on a store
 * whether the form still exists.
 */
#include "presentation/features/calendar/appointment_form_bloc.h"

#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "domain/appointments/recurrence.h"
#include "domain/entities/status_codes.h"
#include "domain/patients/patient_repository.h"
#include "domain/reminders/booking_reminders.h"

#include <QPointer>
#include <QUuid>

namespace qiv {

namespace {
const QString kAppointmentFormBlocTag = QStringLiteral("AppointmentFormBloc");

// Text of nothing but spaces becomes none, so an empty note is stored as absent and not as an
// empty string.
std::optional<QString> trimmedOrNone(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}
}  // namespace

// The reminder address of one save, looked up at most once.
struct AppointmentFormBloc::AddressOnce {
  // Kept apart from the value because "no address" is an answer too: once done is true, an empty
  // value is not looked up again.
  bool done = false;
  std::optional<QString> value;
};

// The repositories and the reminders are held by reference and must outlive this object. An empty
// clock is replaced by the real one.
AppointmentFormBloc::AppointmentFormBloc(AppointmentRepository& appointments, PatientRepository& patients,
                                         OfflineAppointmentSeriesRepository& series, BookingReminders& reminders,
                                         std::function<bool()> canWriteSchedule, std::function<int()> reminderLeadDays,
                                         Clock clock, QObject* parent)
    : QObject(parent),
      appointments_(appointments),
      patients_(patients),
      series_(series),
      reminders_(reminders),
      canWrite_(std::move(canWriteSchedule)),
      leadDays_(std::move(reminderLeadDays)),
      clock_(clock ? std::move(clock) : Clock([] { return DateTime::now(); })),
      visitId_(newUuid()),
      seriesId_(newUuid()) {}

QString AppointmentFormBloc::occurrenceId(int index) const {
  // A version 5 UUID is a hash of a namespace and a name, here the series id and the index as
  // text. Index 0 therefore gives the same id on each call for this form, and another form, with
  // its own series id, gives different ones.
  return QUuid::createUuidV5(QUuid::fromString(seriesId_), QByteArray::number(index)).toString(QUuid::WithoutBraces);
}

void AppointmentFormBloc::emitState(State next) {
  // Exception pointers are equal only when they point to the same exception object, so two
  // refusals in a row still signal twice.
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

QCoro::Task<> AppointmentFormBloc::loadPatients() {
  QPointer<AppointmentFormBloc> self(this);
  State loading = state_;
  loading.failure = nullptr;
  loading.isLoadingPatients = true;
  emitState(loading);
  try {
    QList<Patient> all = co_await patients_.getAllPatients();
    if (!self) co_return;
    // The state is read afresh after the wait: a save may have changed it meanwhile, and writing
    // back the copy taken before would undo that.
    State next = state_;
    next.failure = nullptr;
    next.isLoadingPatients = false;
    next.patients = std::move(all);
    emitState(next);
  } catch (...) {
    if (!self) co_return;
    State next = state_;
    next.isLoadingPatients = false;
    next.failure = std::current_exception();
    emitState(next);
  }
}

// Builds the row to store. An explicit argument wins over the request, and for some fields the
// existing visit fills what the request leaves out.
Appointment AppointmentFormBloc::instance(const SaveAppointment& e, std::optional<QString> id,
                                          std::optional<QString> seriesId, std::optional<DateTime> start,
                                          std::optional<DateTime> end) const {
  const std::optional<Appointment>& old = e.existing;
  Appointment a;
  // A series visit brings its own id, an edit keeps the stored one, and a single new visit takes
  // the id fixed for this form.
  a.id = id ? *id : old ? old->id : visitId_;
  a.patientId = e.patientId;
  a.operatoryId = e.operatoryId;
  a.providerId = e.providerId;
  a.startTime = start.value_or(e.start);
  a.endTime = end.value_or(e.end);
  a.notes = trimmedOrNone(e.notes);
  a.status = e.status;
  // For an edit these two constants are the same in both rows that persist hands over, so they do
  // not show up as something the member changed.
  a.visitStatus = VisitStatus::scheduled;
  a.confirmationStatus = QStringLiteral("unconfirmed");
  a.createdAt = old ? old->createdAt : clock_();
  // From here on, none in the request means "keep what the visit had". Provider and notes above
  // have no such fallback, so the form can clear them.
  a.planId = e.planId ? e.planId : old ? old->planId : std::nullopt;
  a.visitNumber = e.visitNumber ? e.visitNumber : old ? old->visitNumber : std::nullopt;
  a.seriesId = seriesId ? seriesId : old ? old->seriesId : std::nullopt;
  a.typeCode = e.typeCode ? e.typeCode : old ? old->typeCode : std::nullopt;
  a.clashesAccepted = e.clashesAccepted ? e.clashesAccepted : old ? old->clashesAccepted : std::nullopt;
  a.createdBy = !id && old ? old->createdBy : std::nullopt;
  return a;
}

QCoro::Task<std::optional<QString>> AppointmentFormBloc::reminderAddress(QString patientId) {
  std::optional<Patient> patient;
  for (const Patient& p : state_.patients)
    if (p.id == patientId) {
      // Copied, because the list in the state may be replaced by a reload while the address is
      // awaited.
      patient = p;
      break;
    }
  if (!patient) co_return std::nullopt;
  // An answer from the lookup is returned as it is, even when it is empty. Only a lookup that
  // throws falls through to the patient's own phone number or email.
  try {
    co_return co_await reminders_.addressFor(*patient);
  } catch (const std::exception& e) {
    AppLogger::failure(kAppointmentFormBlocTag, QStringLiteral("resolving the reminder recipient"), e);
  }
  // The patient's own address on the active channel.
  const std::optional<QString> own = reminders_.channelWord() == u"sms" ? patient->phoneNumber : patient->email;
  co_return own ? trimmedOrNone(*own) : std::nullopt;
}

QCoro::Task<Appointment> AppointmentFormBloc::persist(SaveAppointment e, Appointment visit,
                                                      std::shared_ptr<AddressOnce> address) {
  QPointer<AppointmentFormBloc> self(this);
  // Only an edit of the same visit is saved as a difference; a new visit and the visits of a
  // series are written whole.
  if (e.existing && e.existing->id == visit.id) {
    // What the form held when it opened, as the form would save it: what the
    // member left as it was stays as the store holds it now.
    SaveAppointment opened = e;
    const Appointment& old = *e.existing;
    opened.patientId = old.patientId;
    opened.start = old.startTime;
    opened.end = old.endTime;
    opened.operatoryId = old.operatoryId;
    opened.notes = old.notes.value_or(QString());
    opened.status = old.status;
    opened.providerId = old.providerId;
    opened.planId = old.planId;
    opened.visitNumber = old.visitNumber;
    opened.typeCode = old.typeCode;
    opened.clashesAccepted = old.clashesAccepted;
    co_await appointments_.saveAppointmentEdit(
        visit, instance(opened, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  } else {
    co_await appointments_.saveAppointment(visit);
  }
  // The visit is stored by now, so a closed form gets it back without a reminder step.
  if (!self) co_return visit;
  std::optional<QString> name;
  for (const Patient& p : state_.patients)
    if (p.id == visit.patientId) {
      name = p.firstName + u' ' + p.lastName;
      break;
    }
  // The visit stands once written: a reminder that fails is reported, never a failed booking.
  try {
    std::optional<QString> to;
    if (e.sendReminder) {
      // A series shares one holder among its visits: ten visits ask for the address once, not ten
      // times.
      if (!address->done) {
        address->value = co_await reminderAddress(visit.patientId);
        if (!self) co_return visit;
        address->done = true;
      }
      to = address->value;
    }
    // Called even when no reminder is wanted, with the flag false and no address. The lead time is
    // one day when no function supplies it.
    co_await reminders_.forAppointment(visit, e.sendReminder, leadDays_ ? leadDays_() : 1, reminders_.channelWord(), to,
                                       name);
  } catch (const std::exception& error) {
    AppLogger::failure(kAppointmentFormBlocTag, QStringLiteral("the reminder of visit %1").arg(visit.id), error);
    // Remembered in a member because persist returns only the visit; save copies it into the state
    // once all visits are written.
    if (self) reminderFailed_ = true;
  }
  co_return visit;
}

QCoro::Task<Appointment> AppointmentFormBloc::saveSeries(SaveAppointment e, std::shared_ptr<AddressOnce> address) {
  QPointer<AppointmentFormBloc> self(this);
  // The difference counts microseconds, 60,000,000 to a minute: 2,700,000,000 gives 45. An end at
  // or before the start, or less than a minute after it, falls back to 60 minutes.
  qint64 minutes = e.end.difference(e.start).count() / 60'000'000;
  if (minutes < 1) minutes = 60;
  AppointmentSeries s;
  s.id = seriesId_;
  s.patientId = e.patientId;
  s.operatoryId = e.operatoryId;
  s.providerId = e.providerId;
  s.frequency = SeriesFrequency::normalize(e.frequency);
  s.recurInterval = e.interval;
  s.occurrenceCount = e.count;
  s.startDate = e.start;
  s.durationMinutes = int(minutes);
  s.notes = trimmedOrNone(e.notes);
  s.createdAt = clock_();
  // The series row goes first. If a later visit fails, this row and the visits already written
  // stay, and saving again from the same form uses the same ids for them.
  co_await series_.createSeries(s);
  // Thrown to leave the loop at once; save then finds the form gone as well and drops the error
  // without publishing it.
  if (!self) throw AppException(QStringLiteral("The form closed while saving."));
  const QList<DateTime> starts = seriesOccurrences(e.count, e.frequency, e.interval, e.jalali, e.start);
  std::optional<Appointment> first;
  for (int i = 0; i < starts.size(); ++i) {
    // Each end is counted from its own start, so all visits of the series have the same length.
    const DateTime end = starts[i].add(std::chrono::minutes(minutes));
    Appointment written = co_await persist(e, instance(e, occurrenceId(i), seriesId_, starts[i], end), address);
    if (!self) throw AppException(QStringLiteral("The form closed while saving."));
    if (!first) first = written;
  }
  if (!first) throw AppException(QStringLiteral("The series has no visits."));
  co_return *first;
}

bool AppointmentFormBloc::beginWrite(bool clearsReminderFailure) {
  State next = state_;
  next.success = false;
  // A missing permission function counts as a refusal. Success was cleared just above, so an
  // earlier save cannot be taken for this one.
  if (!canWrite_ || !canWrite_()) {
    next.isSubmitting = false;
    next.failure = std::make_exception_ptr(SchedulingWriteRefused());
    emitState(std::move(next));
    return false;
  }
  next.isSubmitting = true;
  next.failure = nullptr;
  if (clearsReminderFailure) next.reminderFailed = false;
  emitState(std::move(next));
  return true;
}

void AppointmentFormBloc::writeFailed(std::exception_ptr failure) {
  State failed = state_;
  failed.isSubmitting = false;
  failed.failure = std::move(failure);
  emitState(std::move(failed));
}

QCoro::Task<> AppointmentFormBloc::save(SaveAppointment e) {
  QPointer<AppointmentFormBloc> self(this);
  if (!beginWrite(true)) co_return;
  reminderFailed_ = false;
  // A series needs a frequency, a new booking and a count above 1. "weekly" with a count of 1 is
  // saved as a single visit, with no series row.
  const bool isSeries = e.frequency.has_value() && !e.existing && e.count > 1;
  auto address = std::make_shared<AddressOnce>();
  try {
    Appointment saved;
    if (isSeries) saved = co_await saveSeries(e, address);
    else saved = co_await persist(e, instance(e, std::nullopt, std::nullopt, std::nullopt, std::nullopt), address);
    if (!self) co_return;
    State done = state_;
    done.isSubmitting = false;
    done.success = true;
    done.failure = nullptr;
    done.savedAppointment = std::move(saved);
    done.reminderFailed = reminderFailed_;
    emitState(done);
  } catch (...) {
    if (self) writeFailed(std::current_exception());
  }
}

QCoro::Task<> AppointmentFormBloc::cancelSeries(QString seriesId) {
  QPointer<AppointmentFormBloc> self(this);
  if (!beginWrite(false)) co_return;
  try {
    const QList<Appointment> visits = co_await appointments_.getAppointmentsForSeries(seriesId);
    if (!self) co_return;
    // Read once, so that all visits are weighed against the same moment however long the deletions
    // take.
    const DateTime now = clock_();
    for (const Appointment& a : visits) {
      const QString state = VisitStatus::normalize(a.visitStatus);
      const bool finished = state == VisitStatus::completed || state == VisitStatus::checkedOut ||
                            state == VisitStatus::noShow || state == VisitStatus::cancelled;
      // Only visits that start strictly later and are still open go. At 10:00 a visit of 10:00
      // stays and one of 10:30 is deleted, unless it is already completed, checked out, missed or
      // cancelled.
      if (!a.startTime.isAfter(now) || finished) continue;
      co_await appointments_.deleteAppointment(a.id);
      if (!self) co_return;
    }
    // The series row goes last: if deleting a visit throws, the series is still there and the
    // cancellation can be run again for the rest.
    co_await series_.deleteSeries(seriesId);
    if (!self) co_return;
    State done = state_;
    done.isSubmitting = false;
    done.success = true;
    done.failure = nullptr;
    emitState(done);
  } catch (...) {
    if (self) writeFailed(std::current_exception());
  }
}

}  // namespace qiv
