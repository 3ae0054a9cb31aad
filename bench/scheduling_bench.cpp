// What the schedule's rules cost, against a plain pass over the same data
// interleaved in the same run (the booking form's clash checks are timed
// through the repository in booking_bench.cpp):
// - the free-slot ranking: a 10-chair week of visits (six days): every free
//   stretch of each chair's day found and 400 waitlist and recall candidates
//   ranked for each, against a plain pass that scores the same candidates for
//   the same stretches without keeping one per patient or sorting.
#include "domain/appointments/gap_fill.h"
#include "domain/appointments/visit_rules.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kChairs = 10;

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
