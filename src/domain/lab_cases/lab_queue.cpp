/*
 * Decides which lab cases are due or overdue, and orders and counts them on that basis. Both tests
 * need a case that is still out and compare its due day with the clinic's today, so the hour of
 * `now` matters only through the day it falls on.
 */
#include "domain/lab_cases/lab_queue.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/lab_cases/lab_case_status.h"

#include <QDate>
#include <algorithm>

namespace qiv {

namespace {

int queueRank(const LabCase& labCase, const DateTime& now) {
  // Has to come first: an overdue case is also out and would otherwise get rank 1.
  if (labCaseOverdue(labCase, now)) return 0;
  if (LabCaseStatus::isOut(labCase.status)) return 1;
  if (LabCaseStatus::isBack(labCase.status)) return 2;
  return 3;
}

}  // namespace

int calendarDaysBetween(const DateTime& from, const DateTime& to) {
  return int(calendarDate(from).daysTo(calendarDate(to)));
}

bool labCaseOverdue(const LabCase& labCase, const DateTime& now) {
  return LabCaseStatus::isOut(labCase.status) &&
         calendarDaysBetween(labCase.expectedReturnDate, ClinicClock::today(now)) > 0;
}

bool labCaseDueToday(const LabCase& labCase, const DateTime& now) {
  return LabCaseStatus::isOut(labCase.status) &&
         calendarDaysBetween(labCase.expectedReturnDate, ClinicClock::today(now)) == 0;
}

QList<LabCase> labWorkQueue(const QList<LabCase>& cases, const DateTime& now) {
  struct Keyed {
    int rank;
    QDate due;
    const LabCase* labCase;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(cases.size()));
  // Rank and due day are worked out once per case, not at each comparison. The pointers lead into
  // `cases`, which must stay unchanged until the copies are made.
  for (const LabCase& c : cases) keyed.push_back({queueRank(c, now), calendarDate(c.expectedReturnDate), &c});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.due != b.due) return a.due < b.due;
    return a.labCase->id < b.labCase->id;
  });
  QList<LabCase> out;
  out.reserve(cases.size());
  for (const Keyed& k : keyed) out.append(*k.labCase);
  return out;
}

LabQueueStats labQueueStats(const QList<LabCase>& cases, const DateTime& now) {
  LabQueueStats s;
  for (const LabCase& c : cases) {
    // Open includes cases that are back but not done, so it can exceed the other two counts
    // together.
    if (!LabCaseStatus::isDone(c.status)) ++s.open;
    if (labCaseDueToday(c, now)) ++s.dueToday;
    if (labCaseOverdue(c, now)) ++s.overdue;
  }
  return s;
}

}  // namespace qiv
