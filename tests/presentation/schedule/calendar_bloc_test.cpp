/*
 * Drives a CalendarBloc over a fake repository whose day watches the test keeps hold of, so a list
 * reaches the bloc only when the test publishes it. Loading a day makes the bloc ask for a watch,
 * the fake records it, and the test publishes through that record and reads the result from
 * state(). Emitted states are also collected in order, which shows transitions that state() alone
 * would hide. The repository is declared before the bloc in each test and so outlives it.
 */
#include "presentation/features/schedule/calendar_bloc.h"
#include "data/appointments/appointment_repository.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QPointer>

namespace qiv {
namespace {

// Hands out day watches the test publishes into.
class CalendarWatchRepository : public AppointmentRepository {
 public:
  QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString) override { co_return {}; }
  QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime) override { co_return {}; }
  QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString) override { co_return {}; }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString) override {
    return std::make_unique<ValueWatch<QList<Appointment>>>();
  }
  // The caller owns the watch. The raw pointer is recorded before the return hands ownership over,
  // and the fake keeps nothing alive.
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime date) override {
    auto watch = std::make_unique<ValueWatch<QList<Appointment>>>();
    watches.append({date, watch.get()});
    return watch;
  }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime, DateTime) override {
    return std::make_unique<ValueWatch<QList<Appointment>>>();
  }
  std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime, DateTime) override {
    return std::make_unique<ValueWatch<QMap<DateTime, int>>>();
  }
  QCoro::Task<> saveAppointment(Appointment) override { co_return; }
  QCoro::Task<> deleteAppointment(QString) override { co_return; }
  QCoro::Task<bool> setVisitStatus(QString, QString) override { co_return true; }
  QCoro::Task<bool> setConfirmationStatus(QString, QString) override { co_return true; }
  // Reports a write whatever status the caller expected; nothing is stored or compared.
  QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString, QString, QString) override {
    co_return GuardedWrite::written;
  }
  QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked) override {
    co_return VisitStatusWritten{GuardedWrite::written, std::nullopt, std::nullopt};
  }
  QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment, Appointment) override {
    co_return VisitStatusWritten{GuardedWrite::written, std::nullopt, std::nullopt};
  }

  // One entry per call, in call order and never removed, so the size counts subscriptions, repeats
  // of a day included. A QPointer turns null once its watch is destroyed.
  QList<std::pair<DateTime, QPointer<ValueWatch<QList<Appointment>>>>> watches;
};

Appointment calendarVisit(const QString& id) {
  Appointment a;
  a.id = id;
  return a;
}

using CalendarKind = CalendarState::Kind;

TEST(CalendarBlocTest, ADayIsWatchedOnceAndItsListsArriveWithoutAReload) {
  CalendarWatchRepository repo;
  CalendarBloc bloc(repo);
  QList<CalendarKind> seen;
  QObject::connect(&bloc, &CalendarBloc::stateChanged, [&](const CalendarState& s) { seen << s.kind; });
  EXPECT_EQ(bloc.state().kind, CalendarKind::initial);
  const DateTime day = DateTime::local(2027, 3, 10);
  // Asked for at 15:00, the watch must still be recorded under 10 March itself.
  bloc.loadAppointmentsForDate(day.add(std::chrono::hours(15)));
  ASSERT_EQ(repo.watches.size(), 1);
  EXPECT_EQ(repo.watches[0].first, day);  // the day, not the time of day
  EXPECT_EQ(bloc.state().kind, CalendarKind::loading);
  // No event loop runs before the checks below, so the bloc has to take the list in during
  // publish().
  repo.watches[0].second->publish({calendarVisit("a")});
  EXPECT_EQ(bloc.state().kind, CalendarKind::loaded);
  EXPECT_EQ(bloc.state().appointments.size(), 1);
  // The same day again changes nothing and watches nothing new.
  bloc.loadAppointmentsForDate(day.add(std::chrono::hours(9)));
  EXPECT_EQ(repo.watches.size(), 1);
  EXPECT_EQ(bloc.state().kind, CalendarKind::loaded);
  // A change of the day (local or pulled) arrives through the same watch.
  repo.watches[0].second->publish({calendarVisit("a"), calendarVisit("b")});
  EXPECT_EQ(bloc.state().appointments.size(), 2);
  // Two loads and two publishes give three states: the 09:00 load of the same day emitted nothing.
  EXPECT_EQ(seen, (QList<CalendarKind>{CalendarKind::loading, CalendarKind::loaded, CalendarKind::loaded}));
}

TEST(CalendarBlocTest, AListOfADayLeftBehindIsDroppedAndAFailureStartsOver) {
  CalendarWatchRepository repo;
  CalendarBloc bloc(repo);
  const DateTime first = DateTime::local(2027, 3, 10);
  const DateTime second = DateTime::local(2027, 3, 11);
  bloc.loadAppointmentsForDate(first);
  QPointer<ValueWatch<QList<Appointment>>> old = repo.watches[0].second;
  bloc.loadAppointmentsForDate(second);
  ASSERT_EQ(repo.watches.size(), 2);
  // Null here means the watch was destroyed during the second load itself; a deferred deletion
  // would still be pending.
  EXPECT_TRUE(old.isNull());  // the first day's watch ended
  repo.watches[1].second->publish({calendarVisit("b")});
  EXPECT_EQ(bloc.state().date, second);
  // A failure of an earlier day is dropped; one of this day shows.
  bloc.dayStreamFailed(first, QStringLiteral("gone"));
  EXPECT_EQ(bloc.state().kind, CalendarKind::loaded);
  bloc.dayStreamFailed(second, QStringLiteral("disk"));
  EXPECT_EQ(bloc.state().kind, CalendarKind::error);
  EXPECT_EQ(bloc.state().error, QStringLiteral("disk"));
  // The failure also ends the watch, so the next load of this day isn't taken for a repeat.
  EXPECT_FALSE(bloc.watching());
  // The same day after a failure subscribes again, loading first.
  QList<CalendarKind> seen;
  // Connected only now, so the list holds nothing from the earlier loads.
  QObject::connect(&bloc, &CalendarBloc::stateChanged, [&](const CalendarState& s) { seen << s.kind; });
  bloc.loadAppointmentsForDate(second);
  EXPECT_EQ(repo.watches.size(), 3);
  // Nothing was published into the third watch, so the state stops at loading.
  EXPECT_EQ(seen, QList<CalendarKind>{CalendarKind::loading});
}

}  // namespace
}  // namespace qiv
