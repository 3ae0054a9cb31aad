// What the booking form makes a user wait for, each against a plain pass over
// the same data interleaved in the same run:
// - the booking check of one visit when it is saved, in a store holding a
//   clinic year of 60,000 visits: its clinic day read through the appointment
//   repository, mapped and run through the clash rule, against a plain read
//   of that day's rows;
// - the booking checks of a 60-visit weekly series in a store holding a
//   clinic year of 60,000 visits: 60 clinic days read one after another
//   through the appointment repository, each mapped and run through the clash
//   rule, against a plain read of the rows of those 60 days;
// - the patient picker's keystroke over a 20,000-patient roster (the
//   bookable patients with their search keys worked out once), against a
//   plain pass over the roster testing the typed text in the two names.
#include "core/utils/clinic_clock.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "domain/appointments/booking_rules.h"
#include "domain/appointments/recurrence.h"
#include "domain/patients/bookable_patients.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kChairs = 10;
constexpr int kYearVisits = 60000;
const DateTime kYearStart = DateTime::local(2025, 1, 1);

struct VisitStore {
  BenchDevice device;
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> visits;
  VisitStore() {
    // 250 working days of 240 visits: each chair booked back to back from 08:00.
    device.fillVisitYear(kYearVisits, kChairs, kYearStart, QStringLiteral("p"));
    visits = std::make_unique<OfflineAppointmentRepository>(*device.db, *device.engine, device.session,
                                                            *device.permissions, listeners);
  }
};

// The checks of the visits starting at each of `starts`, as the booking form asks them: a chair and
// a provider the year keeps busy, a patient with no other visit.
BookingRules::IssueQuery checksOf(VisitStore& store, const QList<DateTime>& starts) {
  BookingRules::IssueQuery query;
  query.loadDay = [&store](DateTime day) { return store.visits->getAppointmentsForDate(day); };
  query.lengthMinutes = 45;
  query.now = DateTime::local(2024, 12, 1, 9);
  query.operatoryId = QStringLiteral("Op 3");
  query.patientId = QStringLiteral("p-new");
  query.providerId = QStringLiteral("d9");
  query.starts = starts;
  query.status = QStringLiteral("scheduled");
  query.worksOn = [](int weekday) { return weekday != 5; };
  return query;
}

// The plain read of the clinic days of `starts`: their rows, counted.
int plainDayReads(VisitStore& store, const QList<DateTime>& starts) {
  const QString clinic = store.device.session.clinicId;
  int n = 0;
  for (const DateTime& start : starts) {
    const DateTime day = ClinicClock::dayStart(ClinicClock::today(start));
    const DateTime next = ClinicClock::dayStart(ClinicClock::today(start.add(24h)));
    n += store.device.run([day, next, clinic](Connection& c) {
      return int(c.selectRows<AppointmentsTable>(
                      QStringLiteral("WHERE start_time >= ? AND start_time < ? AND deleted = 0 AND clinic_id = ?"),
                      {day.secondsSinceEpoch(), next.secondsSinceEpoch(), clinic})
                     .size());
    });
  }
  return n;
}

// Goal: saving one visit never hesitates: its check answers within 100 ms.
void visitClashCheck() {
  VisitStore store;
  const QList<DateTime> starts{DateTime::local(2025, 6, 10, 16, 10)};
  const BookingRules::IssueQuery query = checksOf(store, starts);
  const Paired paired =
      interleave(41, [&] { benchmark::DoNotOptimize(runTask(BookingRules::findIssues(query), 1min)); },
                 [&] { benchmark::DoNotOptimize(plainDayReads(store, starts)); });
  report({QStringLiteral("booking check of one visit, 60,000 visits a year"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 100 ms"),
          paired.subject.median < 0.1});
}
QIV_BENCH_GOAL(visitClashCheck);

// Goal: the questions of a 60-visit series come within half a second, and
// the checks cost at most three times the plain read of the same days.
void seriesChecks() {
  VisitStore store;
  const DateTime first = DateTime::local(2025, 1, 6, 10, 10);
  const QList<DateTime> starts = seriesOccurrences(60, QStringLiteral("weekly"), 1, false, first);
  const BookingRules::IssueQuery query = checksOf(store, starts);
  const Paired paired = interleave(
      11, [&] { benchmark::DoNotOptimize(runTask(BookingRules::findIssues(query), 10min)); },
      [&] { benchmark::DoNotOptimize(plainDayReads(store, starts)); });
  report({QStringLiteral("booking checks of a 60-visit weekly series, 60,000 visits a year"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 500 ms and < 3x the plain read"),
          paired.subject.median < 0.5 && paired.ratio.median < 3});
}
QIV_BENCH_GOAL(seriesChecks);

// Goal: a keystroke in the picker within a frame (16 ms) and at most four
// times a plain pass over the roster.
void pickerKeystroke() {
  QList<Patient> roster;
  roster.reserve(20000);
  for (int i = 0; i < 20000; ++i) {
    Patient p = benchPatientAt(i, QStringLiteral("r-"));
    if (i % 9 == 0) p.status = QStringLiteral("archived");
    roster.append(p);
  }
  const OfferedPatients offered(roster, std::nullopt);
  const QStringList keystrokes{QStringLiteral("s"),    QStringLiteral("sa"),    QStringLiteral("sar"),
                               QStringLiteral("sara"), QStringLiteral("sara "), QStringLiteral("sara a")};
  int k = 0;
  const Paired paired = interleave(
      60, [&] { benchmark::DoNotOptimize(offered.search(keystrokes[k % keystrokes.size()]).size()); },
      [&] {
        const QString typed = keystrokes[k++ % keystrokes.size()].trimmed();
        int n = 0;
        for (const Patient& p : roster)
          if (p.firstName.contains(typed, Qt::CaseInsensitive) || p.lastName.contains(typed, Qt::CaseInsensitive)) ++n;
        benchmark::DoNotOptimize(n);
      });
  report({QStringLiteral("booking patient picker keystroke, 20,000 patients"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms and < 4x a plain pass"),
          paired.subject.median < 0.016 && paired.ratio.median < 4});
}
QIV_BENCH_GOAL(pickerKeystroke);

}  // namespace
}  // namespace qiv::bench
