/*
 * Decides from stored follow-ups which ones staff see, in which worklist section, for whom and in
 * what order, and what a call's outcome does to one. Nearly everything rests on two steps: the
 * effective due day of a follow-up and the clinic's day of the given moment, compared as calendar
 * dates. The counts chain the visibility, due and member tests over a list. The class at the end
 * unpacks a viewer into arguments for the same functions, and nothing here changes a follow-up or
 * keeps state.
 */
#include "domain/follow_ups/follow_up_list_rules.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <QDate>
#include <chrono>

namespace qiv {
namespace FollowUpListRules {

namespace {

QDate clinicDayOf(const DateTime& instant) { return calendarDate(ClinicClock::today(instant)); }

}  // namespace

// A kind this code does not know is hidden, and so is a follow-up without a patient unless it is
// about unclosed visits.
bool visible(const FollowUp& followUp, const ProviderScope& scopeAllows, bool scoped) {
  const auto kind = followUp.kindOrNull();
  if (!kind) return false;
  if (!followUp.patientId && *kind != FollowUpKind::visitsUnclosed) return false;
  // The dentist scope narrows post-op calls alone. In a scoped view a call with a blank provider,
  // or a missing scope function, hides it.
  if (scoped && *kind == FollowUpKind::postOp) {
    const bool blank = !followUp.providerId || followUp.providerId->trimmed().isEmpty();
    return !blank && scopeAllows && scopeAllows(followUp.providerId);
  }
  return true;
}

DateTime effectiveDueDay(const FollowUp& followUp) {
  // A snooze on or before the anchor day is ignored: anchored on the 10th and snoozed to the 8th,
  // it stays due on the 10th.
  if (followUp.snoozedUntil && calendarDate(*followUp.snoozedUntil) > calendarDate(followUp.anchorOn))
    return dayOf(*followUp.snoozedUntil);
  return dayOf(followUp.anchorOn);
}

int upcomingDaysFor(const QString& kindCode) { return kindCode == u"recall" ? 14 : 7; }

std::optional<FollowUpSection> sectionOf(const FollowUp& followUp, const DateTime& now) {
  return sectionOn(followUp, clinicDayOf(now));
}

// The order of the tests matters: finished comes before waiting and waiting before the dates, so a
// waiting follow-up is never shown as overdue.
std::optional<FollowUpSection> sectionOn(const FollowUp& followUp, const QDate& today) {
  if (followUp.isTerminal()) {
    // A finished row without a closing time is aged by its last update. The limit is inclusive: on
    // 31 March one closed on 1 March still shows, and one closed the day before does not.
    const DateTime closed = followUp.closedAt.value_or(followUp.updatedAt);
    if (clinicDayOf(closed) >= today.addDays(-30)) return FollowUpSection::done;
    return std::nullopt;
  }
  if (followUp.isWaiting()) return FollowUpSection::waiting;
  const QDate due = calendarDate(effectiveDueDay(followUp));
  if (due < today) return FollowUpSection::overdue;
  if (due == today) return FollowUpSection::today;
  // Beyond the window there is no section at all: due in ten days, a recall is upcoming while
  // other kinds stay off the list.
  if (due <= today.addDays(upcomingDaysFor(followUp.kind))) return FollowUpSection::upcoming;
  return std::nullopt;
}

bool isDueNow(const FollowUp& followUp, const DateTime& now) {
  const auto section = sectionOf(followUp, now);
  return section == FollowUpSection::overdue || section == FollowUpSection::today;
}

UserRole handlerRoleOf(const FollowUp& followUp) {
  // An unreadable role code, or the role none, falls through to the default of the kind.
  if (followUp.handlerRole) {
    const auto role = tryFromCode<UserRole>(QStringView(*followUp.handlerRole));
    if (role && *role != UserRole::none) return *role;
  }
  return followUp.kindOrNull() == FollowUpKind::postOp ? UserRole::dentist : UserRole::receptionist;
}

// Being the assignee or holding the claim at `now` is enough. The role counts only while nobody is
// assigned, so a follow-up given to a colleague does not also reach everyone in that role.
bool isForMember(const FollowUp& followUp, const DateTime& now, UserRole role, const std::optional<QString>& userId) {
  if (userId) {
    if (followUp.assigneeId == *userId) return true;
    if (followUp.claimHolder(now) == *userId) return true;
  }
  return !followUp.assigneeId && role != UserRole::none && handlerRoleOf(followUp) == role;
}

int followUpsDue(const QList<FollowUp>& list, const DateTime& now, const ProviderScope& scopeAllows, bool scoped) {
  int count = 0;
  for (const FollowUp& f : list)
    if (visible(f, scopeAllows, scoped) && isDueNow(f, now)) ++count;
  return count;
}

int followUpsDueForMember(const QList<FollowUp>& list, const DateTime& now, UserRole role,
                          const ProviderScope& scopeAllows, bool scoped, const std::optional<QString>& userId) {
  int count = 0;
  for (const FollowUp& f : list)
    if (visible(f, scopeAllows, scoped) && isDueNow(f, now) && isForMember(f, now, role, userId)) ++count;
  return count;
}

QSet<QString> patientsWithFollowUps(const QList<FollowUp>& list, const ProviderScope& scopeAllows, bool scoped) {
  QSet<QString> out;
  // Due days play no part: waiting follow-ups and those due far ahead count too.
  for (const FollowUp& f : list)
    if (!f.isTerminal() && f.patientId && visible(f, scopeAllows, scoped)) out.insert(*f.patientId);
  return out;
}

int compareFollowUps(const FollowUp& a, const FollowUp& b) {
  if (a.priority != b.priority) return a.priority > b.priority ? -1 : 1;
  const QDate da = calendarDate(effectiveDueDay(a));
  const QDate db = calendarDate(effectiveDueDay(b));
  if (da != db) return da < db ? -1 : 1;
  // The id settles ties, so the order does not depend on how the list was read.
  return a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
}

int daysOverdue(const FollowUp& followUp, const DateTime& now) {
  // Waiting and finished follow-ups are never overdue, and a due day of today or later gives 0.
  if (!followUp.isOpen()) return 0;
  const DateTime dueStart = ClinicClock::dayStart(effectiveDueDay(followUp));
  const DateTime todayStart = ClinicClock::dayStart(ClinicClock::today(now));
  const qint64 days = todayStart.difference(dueStart).count() / (qint64(86'400) * 1'000'000);
  return days > 0 ? int(days) : 0;
}

FollowUpContacts contactsOf(const FollowUp& followUp, const QList<CommunicationEntry>& entries) {
  FollowUpContacts out;
  for (const CommunicationEntry& e : entries) {
    if (e.followUpId != followUp.id) continue;
    // The count takes the current cycle only, with an entry that has no epoch counted in cycle 1.
    // The last contact below is picked from all cycles and both directions.
    if (e.direction != u"in" && e.epoch.value_or(1) == followUp.epoch) ++out.count;
    // The latest sending time wins and the greater id breaks a tie, so the entries may come in any
    // order.
    if (!out.last || out.last->sentAt.isBefore(e.sentAt) ||
        ((out.last->sentAt <=> e.sentAt) == 0 && out.last->id < e.id))
      out.last = e;
  }
  return out;
}

CallEffect callEffect(CallOutcome outcome, const QString& kindCode) {
  switch (outcome) {
    case CallOutcome::reached:
      // Reaching the patient completes a post-op or manual follow-up; for the other kinds an empty
      // effect leaves it as it is.
      if (kindCode == u"post_op" || kindCode == u"manual") return {QStringLiteral("done"), {}, false, false};
      return {};
    case CallOutcome::callBack: return {{}, {}, true, false};
    case CallOutcome::bookedElsewhere:
      return {QStringLiteral("closed"), QStringLiteral("booked_elsewhere"), false, false};
    case CallOutcome::declined: return {QStringLiteral("closed"), QStringLiteral("declined"), false, false};
    case CallOutcome::notNeeded: return {QStringLiteral("closed"), QStringLiteral("not_needed"), false, false};
    case CallOutcome::fine: return {QStringLiteral("done"), {}, false, false};
    case CallOutcome::problem: return {{}, {}, false, true};
    case CallOutcome::noAnswer:
    case CallOutcome::leftMessage:
    case CallOutcome::wrongNumber: return {};
  }
  return {};
}

}  // namespace FollowUpListRules

namespace {
// An empty user id becomes no user, so it is not compared with assignees or claim holders.
std::optional<QString> userOf(const FollowUpViewer& viewer) {
  return viewer.userId.isEmpty() ? std::nullopt : std::optional<QString>(viewer.userId);
}
}  // namespace

int ListFollowUpDueRules::followUpsDue(const QList<FollowUp>& list, const DateTime& now,
                                       const FollowUpViewer& viewer) const {
  return FollowUpListRules::followUpsDue(list, now, viewer.scopeAllows, viewer.isScoped);
}

int ListFollowUpDueRules::followUpsDueForMember(const QList<FollowUp>& list, const DateTime& now,
                                                const FollowUpViewer& viewer) const {
  return FollowUpListRules::followUpsDueForMember(list, now, viewer.role, viewer.scopeAllows, viewer.isScoped,
                                                  userOf(viewer));
}

QSet<QString> ListFollowUpDueRules::patientsWithFollowUps(const QList<FollowUp>& list,
                                                          const FollowUpViewer& viewer) const {
  return FollowUpListRules::patientsWithFollowUps(list, viewer.scopeAllows, viewer.isScoped);
}

}  // namespace qiv
