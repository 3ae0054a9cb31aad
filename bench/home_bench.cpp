// The clinic home over a clinic year: 60,000 visits on 20 chairs (300 of
// them today, 1,500 in the coming week) and 20,000 patients. From a reload
// (what a change signal starts once its debounce has passed) to the derived
// home state, against the plain read of the same day's and next week's rows;
// and the minute's re-derive from the kept inputs alone, with no reading.
// Both interleaved in one run.
#include "core/utils/clinic_clock.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/home/orvane_home_cubit.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kChairs = 20;
constexpr int kVisits = 60000;
constexpr int kToday = 300;
constexpr int kNextWeek = 1500;
constexpr int kHomeRoster = 20000;
const DateTime kHomeDay = DateTime::local(2027, 3, 10);

// Ten in the morning of the benchmark's day, a minute later at each step; its timers are Qt's.
class HomeMorning : public QtSyncTimers {
 public:
  DateTime now() const override { return kHomeDay.add(10h).add(std::chrono::minutes(minute)); }
  int minute = 0;
};

QString chairOf(int i) { return QStringLiteral("Op %1").arg(i % kChairs + 1); }

// Visits of 30 minutes from eight in the morning, spread over the chairs.
void addVisits(Connection& t, const QString& clinic, int from, int count, const DateTime& day, int days) {
  for (int v = 0; v < count; ++v) {
    const int slot = v / kChairs;
    const DateTime date = DateTime::local(day.year(), day.month(), day.day() + (days > 1 ? slot % days : 0));
    const int inDay = days > 1 ? slot / days : slot;
    const DateTime at = date.add(std::chrono::hours(8) + std::chrono::minutes(30 * (inDay % 22)));
    auto row = AppointmentsCompanion::insert(QStringLiteral("v%1").arg(from + v),
                                             QStringLiteral("r-%1").arg((from + v) * 7 % kHomeRoster), at,
                                             at.add(30min), chairOf(v), clinic, at, at);
    t.insert(row);
  }
}

void homeReload() {
  BenchDevice device;
  device.fillRoster(kHomeRoster);
  const QString clinic = device.session.clinicId;
  device.run([clinic](Connection& c) {
    c.transaction([&](Connection& t) {
      addVisits(t, clinic, 0, kToday, kHomeDay, 1);
      addVisits(t, clinic, kToday, kNextWeek, kHomeDay.add(24h), 7);
      // The rest of the year, in the months before.
      addVisits(t, clinic, kToday + kNextWeek, kVisits - kToday - kNextWeek,
                kHomeDay.subtract(std::chrono::hours(24 * 330)), 300);
    });
  });
  AppointmentChangeListeners listeners;
  OfflineAppointmentRepository visits(*device.db, *device.engine, device.session, *device.permissions, listeners);

  ClinicConfig& config = ClinicConfig::instance();
  config.operatories.clear();
  for (int i = 0; i < kChairs; ++i) config.operatories << chairOf(i);
  config.dayStartHour = 8;
  config.dayEndHour = 19;

  OrvaneHomeServices services;
  services.appointments = &visits;
  services.config = &config;
  services.allowsLocation = [](const QString&) { return true; };
  auto clock = std::make_shared<HomeMorning>();
  services.timers = clock;
  OrvaneHomeCubit cubit(std::move(services));
  int states = 0;
  QObject::connect(&cubit, &OrvaneHomeCubit::stateChanged, [&states] { ++states; });
  const auto waitForState = [&](int before) {
    QElapsedTimer waited;
    waited.start();
    while (cubit.state().loading || states == before) {
      if (waited.elapsed() > 120000) qFatal("the home never derived its state");
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
  };
  cubit.load(QStringLiteral("Sara"));
  waitForState(0);
  if (cubit.state().visitCount != kToday) qFatal("the home missed today's visits");

  const DateTime today = ClinicClock::today(kHomeDay.add(10h));
  const Paired paired = interleave(
      21,
      [&] {
        // Each reload meets the day a minute on, so its state is a new one and is published.
        ++clock->minute;
        const int before = states;
        cubit.reload();
        waitForState(before);
      },
      [&] {
        const QList<Appointment> day = runTask(visits.getAppointmentsForDate(today), 10min);
        auto week = visits.watchAppointmentsBetween(ClinicClock::dayStart(dayPlus(today, 1)),
                                                    ClinicClock::dayStart(dayPlus(today, 8)));
        QElapsedTimer waited;
        waited.start();
        while (!week->value()) {
          if (waited.elapsed() > 120000) qFatal("the plain read of next week never came");
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        if (day.size() != kToday || week->value()->size() != kNextWeek) qFatal("the plain read missed rows");
      },
      [&] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      });
  const double extra = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("home reload, 60,000 visits on 20 chairs (300 today, 1,500 next week): to the derived state"),
          millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (day and week read)"),
          QStringLiteral("+%1 ms over the read").arg(extra * 1000, 0, 'f', 1),
          QStringLiteral("at most one frame (16.7 ms) over the read"), extra <= 1.0 / 60});

  // The minute's re-derive: the kept inputs, no reading.
  HomeInputs inputs;
  inputs.at = kHomeDay.add(10h);
  inputs.todayAppointments = runTask(visits.getAppointmentsForDate(today), 10min);
  {
    auto week = visits.watchAppointmentsBetween(ClinicClock::dayStart(dayPlus(today, 1)),
                                                ClinicClock::dayStart(dayPlus(today, 8)));
    while (!week->value()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    inputs.nextWeek = *week->value();
  }
  const HomeDayConfig day = HomeDayConfig::of(config);
  const auto allows = [](const QString&) { return true; };
  int minute = 0;
  const Spread derive = timeEach(51, [&] {
    ++minute;
    benchmark::DoNotOptimize(
        OrvaneHomeCubit::derive(inputs, day, kHomeDay.add(10h).add(std::chrono::minutes(minute)), allows));
  });
  report({QStringLiteral("home minute re-derive, 300 visits today and 1,500 next week, kept inputs"), millis(derive),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("< 4 ms (a quarter of a frame)"),
          derive.median < 0.004});
}
QIV_BENCH_GOAL(homeReload);

}  // namespace
}  // namespace qiv::bench
