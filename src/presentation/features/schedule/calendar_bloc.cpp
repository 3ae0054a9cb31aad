/*
 * Holds the state of one day and follows it through a single repository watch, replacing the watch
 * when another day is loaded and passing each distinct state on through emitState().
 */
#include "presentation/features/schedule/calendar_bloc.h"

#include "core/utils/clinic_clock.h"
#include "data/appointments/appointment_repository.h"
#include "presentation/features/schedule/schedule_week.h"

namespace qiv {

namespace {

bool sameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

}  // namespace

CalendarBloc::CalendarBloc(AppointmentRepository& repository, QObject* parent)
    : QObject(parent), repository_(repository), day_(ClinicClock::today()) {}

CalendarBloc::~CalendarBloc() = default;

void CalendarBloc::loadAppointmentsForDate(const DateTime& date) {
  // On the first load day_ is already today, but there is no watch yet, so the load goes ahead.
  if (watch_ && sameDay(date, day_) && state_.kind != CalendarState::Kind::error) return;
  day_ = ScheduleWeek::midnightOf(ScheduleWeek::dateOf(date));
  emitState({CalendarState::Kind::loading, day_, {}, {}});
  watch_.reset();
  watch_ = repository_.watchAppointmentsForDate(day_);
  ValueWatch<QList<Appointment>>* watch = watch_.get();
  const DateTime day = day_;
  connect(watch, &ValueWatchBase::updated, this, [this, watch, day] {
    if (watch->value()) dayAppointmentsUpdated(day, *watch->value());
  });
  // A watch may already hold a value when it is returned, and no signal would announce that one.
  if (watch->value()) dayAppointmentsUpdated(day, *watch->value());
}

void CalendarBloc::dayAppointmentsUpdated(const DateTime& date, const QList<Appointment>& appointments) {
  if (!sameDay(date, day_)) return;
  emitState({CalendarState::Kind::loaded, date, appointments, {}});
}

void CalendarBloc::dayStreamFailed(const DateTime& date, const QString& error) {
  if (!sameDay(date, day_)) return;
  watch_.reset();
  emitState({CalendarState::Kind::error, date, {}, error});
}

void CalendarBloc::close() { watch_.reset(); }

void CalendarBloc::emitState(CalendarState state) {
  // An update equal to the current state is swallowed, so listeners redraw on real changes. The
  // state is stored before the signal, so a slot may read state() instead of its argument.
  if (state == state_) return;
  state_ = std::move(state);
  Q_EMIT stateChanged(state_);
}

}  // namespace qiv
