/*
 * Judges appointments, recalls, reminders and the waitlist from values already in memory.
 * Appointment columns first become VisitFacts, RecallVisits folds one patient's facts into a flag
 * and a latest date, and the last recallDueFor overload weighs that fold against a ClinicToday;
 * the other two overloads end in it, so lists and gathered visits meet one rule. Visits must be
 * gathered with the start of the same ClinicToday they are judged by. VisitFactsReader remembers
 * code combinations between rows, while the OperationsRules functions keep nothing.
 */
#include "data/analytics/operations_rules.h"

#include "core/utils/clinic_clock.h"
#include "data/analytics/analytics_sql.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/patient.h"
#include "domain/entities/status_codes.h"
#include "domain/reminders/recall_service.h"

#include <algorithm>
#include <chrono>

namespace qiv {

VisitFacts VisitFacts::of(const DateTime& start, const QString& status, const QString& visitStatus,
                          const QString& confirmation) {
  // Filled by position, so the order here has to follow the field order of VisitFacts.
  VisitFacts v{start, status, visitStatus, confirmation, visitStateOf(status, visitStatus), false, false};
  // Both flags read the status column alone; the visit status affects `state` but neither of
  // these.
  v.completed = VisitStatus::countsAsCompleted(status);
  v.terminal = VisitStatus::isTerminal(status);
  return v;
}

// Compares the raw UTF-8 bytes with the combinations met so far and decodes text only for a new
// one.
VisitFacts VisitFactsReader::at(const ResultRow& row, int first) {
  const DateTime start = analytics_sql::instantAt(row, first);
  const QByteArrayView status = row.utf8(first + 1), visitStatus = row.utf8(first + 2),
                       confirmation = row.utf8(first + 3);
  for (const Seen& s : seen_) {
    if (s.status == status && s.visitStatus == visitStatus && s.confirmation == confirmation) {
      VisitFacts v = s.facts;
      // The remembered facts carry the start of the row that first showed these codes, so each hit
      // must put in its own.
      v.start = start;
      return v;
    }
  }
  VisitFacts v =
      VisitFacts::of(start, QString::fromUtf8(status), QString::fromUtf8(visitStatus), QString::fromUtf8(confirmation));
  // Keeps its own copies of the bytes, since the views point at data owned elsewhere. Once the
  // list is full a new combination still gets correct facts; it is just not remembered.
  if (seen_.size() < kMaxKinds)
    seen_.push_back({status.toByteArray(), visitStatus.toByteArray(), confirmation.toByteArray(), v});
  return v;
}

ClinicToday ClinicToday::at(const DateTime& now) {
  const DateTime::Fields f = ClinicClock::today(now).fields();
  // Steps by calendar date and not by 24 hours, as a day with a clock change is shorter or longer.
  // On 31 January this asks for day 32, so it depends on DateTime::local carrying into the next
  // month.
  return {ClinicClock::dayStart(DateTime::local(f.year, f.month, f.day)),
          ClinicClock::dayStart(DateTime::local(f.year, f.month, f.day + 1))};
}

QString OperationsRules::displayName(const QString& firstName, const QString& lastName) {
  // Trimming also removes the joining space when one name is empty: "Ana" and "" give "Ana".
  return (firstName + u' ' + lastName).trimmed();
}

DateTime OperationsRules::clinicTodayStart(const DateTime& now) {
  return ClinicClock::dayStart(ClinicClock::today(now));
}

QString OperationsRules::visitState(const VisitFacts& visit) { return visit.state; }

bool OperationsRules::stillComing(const VisitFacts& visit, const DateTime& dayStart) {
  return visitStillComing(visit.confirmation, visit.start, dayStart, visit.state);
}

bool OperationsRules::isUpcoming(const VisitFacts& visit, const DateTime& dayStart) {
  // A visit earlier today still counts, because the bound is the start of the day and not the
  // present time.
  return !visit.start.isBefore(dayStart) && !visit.terminal;
}

bool OperationsRules::planUnderway(const QString& planStatus) {
  const QString s = planStatus.toLower();
  return s.contains(u"accept") || s.contains(u"progress");
}

bool OperationsRules::chasing(const QList<DateTime>& reminderDueDates, const DateTime& recallDue) {
  // For a recall due 15 March the window opens 1 March at the same hour. It has no upper end, so a
  // reminder dated after the due time counts too.
  const DateTime from = recallDue.subtract(std::chrono::hours(24 * 14));
  return std::any_of(reminderDueDates.begin(), reminderDueDates.end(),
                     [&from](const DateTime& d) { return !d.isBefore(from); });
}

std::optional<LastVisitAndRecall> OperationsRules::recallDueFor(const QList<VisitFacts>& appointments,
                                                                int intervalMonths, const DateTime& now,
                                                                const QString& patientStatus,
                                                                const QList<int>& workingDays, bool includeInactive) {
  return recallDueFor(appointments, intervalMonths, ClinicToday::at(now), patientStatus, workingDays, includeInactive);
}

std::optional<LastVisitAndRecall> OperationsRules::recallDueFor(const QList<VisitFacts>& appointments,
                                                                int intervalMonths, const ClinicToday& today,
                                                                const QString& patientStatus,
                                                                const QList<int>& workingDays, bool includeInactive) {
  RecallVisits visits;
  for (const VisitFacts& a : appointments) {
    visits.add(a, today.start);
    // One coming visit already rules the recall out, so the remaining visits need not be read.
    if (visits.stillComing) break;
  }
  return recallDueFor(visits, intervalMonths, today, patientStatus, workingDays, includeInactive);
}

void RecallVisits::add(const VisitFacts& visit, const DateTime& dayStart) {
  // After a coming visit `lastCompleted` is no longer updated and may not be the latest, so read
  // it only while `stillComing` is false.
  if (stillComing) return;
  if (OperationsRules::stillComing(visit, dayStart)) {
    stillComing = true;
    return;
  }
  // Keeps the latest start, so visits may be added in any order.
  if (visit.completed && (!lastCompleted || visit.start.isAfter(*lastCompleted))) lastCompleted = visit.start;
}

std::optional<LastVisitAndRecall> OperationsRules::recallDueFor(const RecallVisits& visits, int intervalMonths,
                                                                const ClinicToday& today, const QString& patientStatus,
                                                                const QList<int>& workingDays, bool includeInactive) {
  // This check also makes the dereference of `lastCompleted` below valid.
  if (visits.stillComing || !visits.lastCompleted) return std::nullopt;
  const QString status = PatientStatus::normalize(patientStatus);
  if (status != PatientStatus::active && !(includeInactive && status == PatientStatus::inactive)) return std::nullopt;
  // With an interval of 6 months the shortcut below adds 28 * 6 - 1 = 167 days: a patient seen 100
  // days ago leaves there, one seen 175 days ago goes on.
  const DateTime last = *visits.lastCompleted;
  // Months are 28 days at the least, and the working day found after the
  // date only later: a recall that far after the visit (less a day for the
  // zone's shifts) still ahead is not due, and the many patients seen lately
  // are told so without working their recall date out.
  if (intervalMonths > 0 &&
      !last.add(std::chrono::hours(24 * (28 * qint64(intervalMonths) - 1))).isBefore(today.nextStart))
    return std::nullopt;
  // An interval of zero or less skips the shortcut and reaches this call unchanged.
  const DateTime due = RecallService::nextRecallDue(last, intervalMonths, workingDays);
  // Due from the start of its clinic date on: due on or before today, as
  // RecallService::isDue has it, without working that date out per patient.
  if (!due.isBefore(today.nextStart)) return std::nullopt;
  return LastVisitAndRecall{last, due};
}

ReminderCounts OperationsRules::reminderCounts(const QList<DateTime>& dueDates, const DateTime& now) {
  const DateTime today = ClinicClock::today(now);
  const DateTime::Fields f = today.fields();
  const DateTime endOfToday = ClinicClock::dayStart(DateTime::local(f.year, f.month, f.day + 1));
  ReminderCounts counts;
  for (const DateTime& due : dueDates) {
    // At 14:00, a reminder of 09:00 is overdue, those of 14:00 and 18:00 are due today, and
    // tomorrow's are in neither count.
    if (due.isBefore(now)) ++counts.overdue;
    else if (due.isBefore(endOfToday)) ++counts.dueToday;
  }
  return counts;
}

QString OperationsRules::kindOf(const std::optional<QString>& typeCode, const QHash<QString, QString>& storedKinds) {
  if (!typeCode || typeCode->isEmpty()) return QStringLiteral("exam");
  // The clinic's stored kinds win over the library entry for the same code. A missing code has
  // already become "exam"; a code found in neither place ends as "other".
  const auto stored = storedKinds.constFind(*typeCode);
  if (stored != storedKinds.cend()) return *stored;
  for (const AppointmentType& t : AppointmentTypeLibrary::entries())
    if (t.code == *typeCode) return code(t.kind);
  return QStringLiteral("other");
}

void OperationsRules::sortWaitlist(QList<WaitlistEntry>& entries, bool urgentFirst) {
  std::stable_sort(entries.begin(), entries.end(), [urgentFirst](const WaitlistEntry& a, const WaitlistEntry& b) {
    if (urgentFirst && a.urgent != b.urgent) return a.urgent;
    if (a.preferredDate.has_value() != b.preferredDate.has_value()) return a.preferredDate.has_value();
    if (a.preferredDate && *a.preferredDate != *b.preferredDate) return a.preferredDate->isBefore(*b.preferredDate);
    // Ties must return false to keep the ordering valid, and the stable sort then leaves them in
    // their incoming order.
    return false;
  });
}

bool OperationsRules::insuranceStillComing(const std::optional<QString>& confirmationStatus,
                                           const std::optional<QString>& status, const DateTime& startTime,
                                           const DateTime& day, const std::optional<QString>& visitStatus) {
  if (startTime.isBefore(day)) return false;
  // Works the state out from the raw columns, by the same visitStateOf that VisitFacts::of uses.
  return visitStillComing(confirmationStatus, startTime, day, visitStateOf(status, visitStatus));
}

QHash<QString, QStringList> OperationsRules::expiringFamilyMembersComing(const QList<ExpiringCoverage>& coverages) {
  QHash<QString, QStringList> out;
  for (const ExpiringCoverage& c : coverages)
    if (!c.membersComing.isEmpty()) out.insert(c.coverage.id, c.membersComing);
  return out;
}

}  // namespace qiv
