#include "data/analytics/operations_rules.h"

#include "core/utils/clinic_clock.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/patient.h"
#include "domain/entities/status_codes.h"
#include "domain/reminders/recall_service.h"

#include <algorithm>
#include <chrono>

namespace qiv {

QString OperationsRules::displayName(const QString& firstName, const QString& lastName) {
  return (firstName + u' ' + lastName).trimmed();
}

DateTime OperationsRules::clinicTodayStart(const DateTime& now) {
  return ClinicClock::dayStart(ClinicClock::today(now));
}

QString OperationsRules::visitState(const VisitFacts& visit) { return visitStateOf(visit.status, visit.visitStatus); }

bool OperationsRules::stillComing(const VisitFacts& visit, const DateTime& dayStart) {
  return visitStillComing(visit.confirmation, visit.start, dayStart, visitState(visit));
}

bool OperationsRules::isUpcoming(const VisitFacts& visit, const DateTime& dayStart) {
  return !visit.start.isBefore(dayStart) && !VisitStatus::isTerminal(visit.status);
}

bool OperationsRules::planUnderway(const QString& planStatus) {
  const QString s = planStatus.toLower();
  return s.contains(u"accept") || s.contains(u"progress");
}

bool OperationsRules::chasing(const QList<DateTime>& reminderDueDates, const DateTime& recallDue) {
  const DateTime from = recallDue.subtract(std::chrono::hours(24 * 14));
  return std::any_of(reminderDueDates.begin(), reminderDueDates.end(),
                     [&from](const DateTime& d) { return !d.isBefore(from); });
}

std::optional<LastVisitAndRecall> OperationsRules::recallDueFor(const QList<VisitFacts>& appointments,
                                                                int intervalMonths, const DateTime& now,
                                                                const QString& patientStatus,
                                                                const QList<int>& workingDays, bool includeInactive) {
  const QString status = PatientStatus::normalize(patientStatus);
  if (status != PatientStatus::active && !(includeInactive && status == PatientStatus::inactive)) return std::nullopt;
  const DateTime dayStart = clinicTodayStart(now);
  std::optional<DateTime> last;
  for (const VisitFacts& a : appointments) {
    if (stillComing(a, dayStart)) return std::nullopt;
    if (VisitStatus::countsAsCompleted(a.status) && (!last || a.start.isAfter(*last))) last = a.start;
  }
  if (!last) return std::nullopt;
  const DateTime due = RecallService::nextRecallDue(*last, intervalMonths, workingDays);
  if (!RecallService::isDue(due, now)) return std::nullopt;
  return LastVisitAndRecall{*last, due};
}

ReminderCounts OperationsRules::reminderCounts(const QList<DateTime>& dueDates, const DateTime& now) {
  const DateTime today = ClinicClock::today(now);
  const DateTime::Fields f = today.fields();
  const DateTime endOfToday = ClinicClock::dayStart(DateTime::local(f.year, f.month, f.day + 1));
  ReminderCounts counts;
  for (const DateTime& due : dueDates) {
    if (due.isBefore(now)) ++counts.overdue;
    else if (due.isBefore(endOfToday)) ++counts.dueToday;
  }
  return counts;
}

QString OperationsRules::kindOf(const std::optional<QString>& typeCode, const QHash<QString, QString>& storedKinds) {
  if (!typeCode || typeCode->isEmpty()) return QStringLiteral("exam");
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
    return false;
  });
}

bool OperationsRules::insuranceStillComing(const std::optional<QString>& confirmationStatus,
                                           const std::optional<QString>& status, const DateTime& startTime,
                                           const DateTime& day, const std::optional<QString>& visitStatus) {
  if (startTime.isBefore(day)) return false;
  return visitStillComing(confirmationStatus, startTime, day, visitStateOf(status, visitStatus));
}

QHash<QString, QStringList> OperationsRules::expiringFamilyMembersComing(const QList<ExpiringCoverage>& coverages) {
  QHash<QString, QStringList> out;
  for (const ExpiringCoverage& c : coverages)
    if (!c.membersComing.isEmpty()) out.insert(c.coverage.id, c.membersComing);
  return out;
}

}  // namespace qiv
