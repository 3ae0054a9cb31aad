// What the schedule's rules cost, each against a plain pass over the same data
// interleaved in the same run:
// - the clash check: one new visit checked against a clinic year of 60,000
//   visits read from the encrypted store (the read, the mapping to visits and
//   the clash rule), against the same read with a bare overlap loop.
// - the free-slot ranking: a 10-chair week of visits (six days): every free
//   stretch of each chair's day found and 400 waitlist and recall candidates
//   ranked for each, against a plain pass that scores the same candidates for
//   the same stretches without keeping one per patient or sorting.
#include "data/appointments/appointment_rows.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "domain/appointments/gap_fill.h"
#include "domain/appointments/visit_rules.h"

#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <benchmark/benchmark.h>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;
using test::runTask;

constexpr int kChairs = 10;
constexpr int kYearVisits = 60000;
const QString kClinic = QStringLiteral("clinic-bench");
const DateTime kYearStart = DateTime::local(2025, 1, 1);
const DateTime kYearEnd = DateTime::local(2026, 1, 1);

QString chair(int i) { return QStringLiteral("Chair %1").arg(i % kChairs + 1); }

// Visits of a working day: each chair booked back to back from 08:00, 30 to 60 minutes each, with a gap now and
// then, some cancelled or missed.
std::vector<Appointment> dayOfVisits(const DateTime& day, int perChair, int& serial) {
  std::vector<Appointment> out;
  for (int c = 0; c < kChairs; ++c) {
    DateTime at = DateTime::local(day.year(), day.month(), day.day(), 8);
    for (int v = 0; v < perChair; ++v, ++serial) {
      Appointment a;
      a.id = QStringLiteral("v%1").arg(serial);
      a.patientId = QStringLiteral("p%1").arg(serial % 4000);
      a.providerId = QStringLiteral("d%1").arg(c % 4);
      a.operatoryId = chair(c);
      if (serial % 7 == 0) at = at.add(30min);
      a.startTime = at;
      a.endTime = at.add(std::chrono::minutes(30 + 15 * (serial % 3)));
      a.status = serial % 23 == 0 ? QStringLiteral("Cancelled") : QStringLiteral("Scheduled");
      a.visitStatus = serial % 31 == 0 ? QStringLiteral("no_show") : QStringLiteral("scheduled");
      a.createdAt = at;
      at = a.endTime;
      out.push_back(a);
    }
  }
  return out;
}

struct Store {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  Store() {
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    db = std::make_unique<AppDatabase>([path]() -> QCoro::Task<ConnectionSetup> {
      co_return ConnectionSetup{path, QByteArrayLiteral("bench-only-key")};
    });
    // 250 working days of 240 visits: 24 a chair a day.
    std::vector<AppointmentsCompanion> rows;
    int serial = 0;
    for (DateTime day = kYearStart; int(rows.size()) < kYearVisits; day = day.add(24h)) {
      if (day.weekday() == 5) continue;  // the clinic rests on Fridays
      for (const Appointment& a : dayOfVisits(day, 24, serial)) {
        auto row = AppointmentsCompanion::insert(a.id, a.patientId, a.startTime, a.endTime, a.operatoryId, kClinic,
                                                 a.createdAt, a.createdAt);
        row.status = a.status;
        row.visitStatus = a.visitStatus;
        row.providerId = a.providerId;
        rows.push_back(row);
      }
    }
    rows.resize(kYearVisits);
    QCoro::waitFor(db->run([rows](Connection& c) {
      c.transaction([&rows](Connection& t) {
        for (const auto& row : rows) t.insert(row);
      });
    }));
  }
};

Store& store() {
  static Store s;
  return s;
}

// The proposed visit: mid-year, in a busy chair, by a new patient: the rule walks the whole year.
const DateTime kProposedStart = DateTime::local(2025, 6, 10, 16, 10);

// The booking form's check when a visit is saved. Goal: under 100 ms, so a
// save never hesitates.
void clashCheck() {
  Store& s = store();
  const qint64 from = kProposedStart.secondsSinceEpoch(), to = kProposedStart.add(45min).secondsSinceEpoch();
  const Paired paired = interleave(
      21,
      [&] {
        benchmark::DoNotOptimize(runTask(s.db->run([](Connection& c) {
          const QList<Appointment> visits = liveVisitsBetween(c, kClinic, kYearStart, kYearEnd);
          return AppointmentConflict::firstClash(visits, kProposedStart, kProposedStart.add(45min), "new", chair(3),
                                                 QStringLiteral("d9"), QStringLiteral("p-new"), kYearStart);
        })));
      },
      [&] {
        benchmark::DoNotOptimize(runTask(s.db->run([from, to](Connection& c) {
          int n = 0;
          for (const auto& row : c.selectRows<AppointmentsTable>(
                   QStringLiteral("WHERE start_time >= ? AND start_time < ? AND deleted = 0 AND clinic_id = ? ORDER BY "
                                  "start_time"),
                   {kYearStart.secondsSinceEpoch(), kYearEnd.secondsSinceEpoch(), kClinic}))
            if (row.startTime.secondsSinceEpoch() < to && row.endTime.secondsSinceEpoch() > from) ++n;
          return n;
        })));
      });
  report({QStringLiteral("visit clash check, 60,000 visits a year"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 100 ms on two cores"), paired.subject.median < 0.1});
}
QIV_BENCH_GOAL(clashCheck);

struct Week {
  std::vector<std::vector<Appointment>> days;  // six working days
  QList<GapFillCandidate> candidates;
  Week() {
    int serial = 0;
    for (int d = 0; d < 6; ++d) days.push_back(dayOfVisits(DateTime::local(2025, 6, 7 + d), 16, serial));
    for (int i = 0; i < 400; ++i) {
      GapFillCandidate c;
      c.patientId = i % 10 == 0 ? QString() : QStringLiteral("p%1").arg(i % 300);
      c.source = i % 2 ? GapFillSource::recall : GapFillSource::waitlist;
      c.urgent = i % 17 == 0;
      c.daysOverdue = i % 2 ? i % 400 : 0;
      if (i % 3 == 0) c.preferredDate = DateTime::local(2025, 6, 1 + i % 20);
      candidates.append(c);
    }
  }
};

// The free stretches of each chair's day (08:00 to 20:00) between the visits that hold it.
template <typename OnSlot>
int forEachFreeSlot(const Week& week, OnSlot onSlot) {
  int slots = 0;
  for (const auto& day : week.days) {
    const DateTime d = day.front().startTime;
    for (int c = 0; c < kChairs; ++c) {
      DateTime free = DateTime::local(d.year(), d.month(), d.day(), 8);
      const DateTime close = DateTime::local(d.year(), d.month(), d.day(), 20);
      for (const Appointment& a : day) {
        if (a.operatoryId != chair(c)) continue;
        const auto held = AppointmentConflict::heldSpan(a, d);
        if (!held) continue;
        if (held->start.difference(free) >= 15min) {
          onSlot(free);
          ++slots;
        }
        if (held->end.isAfter(free)) free = held->end;
      }
      if (close.difference(free) >= 15min) {
        onSlot(free);
        ++slots;
      }
    }
  }
  return slots;
}

// The free-slot sheet of a 10-chair week. Goal: under 100 ms.
void freeSlotRanking() {
  static const Week week;
  const Paired paired = interleave(
      21,
      [] {
        forEachFreeSlot(week, [](const DateTime& start) {
          benchmark::DoNotOptimize(rankGapFillCandidates(week.candidates, start));
        });
      },
      [] {
        forEachFreeSlot(week, [](const DateTime& start) {
          double best = 0;
          for (const auto& c : week.candidates) best = std::max(best, c.scoreFor(start));
          benchmark::DoNotOptimize(best);
        });
      });
  report({QStringLiteral("free-slot ranking, 10-chair week"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 100 ms on two cores"), paired.subject.median < 0.1});
}
QIV_BENCH_GOAL(freeSlotRanking);

}  // namespace
}  // namespace qiv::bench
