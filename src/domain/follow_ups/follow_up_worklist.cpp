/*
 * Sorts a flat list of follow-ups into the ordered sections of a worklist, as one viewer sees it
 * at one moment. Each follow-up passes the visibility rule first, then gets a section for the
 * clinic's current day, and last meets the filter. What falls out after the visibility check is
 * partly counted, so the result also tells how many lie further ahead or were hidden by the
 * filter.
 */
#include "domain/follow_ups/follow_up_worklist.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <QDate>
#include <algorithm>
#include <vector>

namespace qiv {

bool FollowUpFilter::matches(const FollowUp& followUp, const DateTime& now, UserRole role,
                             const std::optional<QString>& userId) const {
  if (!kinds.isEmpty() && !kinds.contains(followUp.kind)) return false;
  if (urgentOnly && followUp.priority < 1) return false;
  if (providerId && followUp.providerId != providerId) return false;
  switch (owner) {
    case FollowUpOwner::all: return true;
    // Without a user id nothing is "mine". The claim is read as of now, so the same follow-up can
    // match at one moment and not at another.
    case FollowUpOwner::mine: return userId && (followUp.assigneeId == userId || followUp.claimHolder(now) == userId);
    case FollowUpOwner::myRole: return FollowUpListRules::isForMember(followUp, now, role, userId);
    case FollowUpOwner::unassigned: return !followUp.assigneeId;
  }
  return true;
}

// The match is exact; an unknown or empty text gives the widest choice, all.
FollowUpOwner FollowUpFilter::ownerFromQuery(const QString& who) {
  if (who == u"mine") return FollowUpOwner::mine;
  if (who == u"role") return FollowUpOwner::myRole;
  if (who == u"unassigned") return FollowUpOwner::unassigned;
  return FollowUpOwner::all;
}

FollowUpSections buildSections(const QList<FollowUp>& followUps, const FollowUpFilter& filter, const DateTime& now,
                               const FollowUpViewer& viewer) {
  FollowUpSections out;
  for (FollowUpSection s : {FollowUpSection::overdue, FollowUpSection::today, FollowUpSection::upcoming,
                            FollowUpSection::waiting, FollowUpSection::done})
    out.sections.insert(s, {});
  // An empty id becomes none, so it can't equal an assignee in the owner checks.
  const std::optional<QString> userId = viewer.userId.isEmpty() ? std::nullopt : std::optional<QString>(viewer.userId);
  // Each follow-up's order key, worked out once: a sort compares each one
  // a dozen times over, and its due day is a date conversion.
  struct Keyed {
    // Points into the caller's list, so sorting moves small keys and the record is copied only
    // once, at the end.
    const FollowUp* followUp;
    int priority;
    qint64 dueDay;
    qint64 closed;  // the done section's order
  };
  // Indexed by the section's number; a new section needs this size, the loop bound below and the
  // seeded list above changed together.
  std::vector<Keyed> keyed[5];
  const QDate today = calendarDate(ClinicClock::today(now));
  for (const FollowUp& f : followUps) {
    if (!FollowUpListRules::visible(f, viewer.scopeAllows, viewer.isScoped)) continue;
    const std::optional<FollowUpSection> section = FollowUpListRules::sectionOn(f, today);
    if (!section) {
      // Still open, and due beyond the days the list looks ahead.
      if (!f.isTerminal() && filter.matches(f, now, viewer.role, userId)) {
        const DateTime due = FollowUpListRules::effectiveDueDay(f);
        ++out.later;
        if (!out.firstLaterDay || due < *out.firstLaterDay) out.firstLaterDay = due;
      }
      continue;
    }
    // Tested after the section, so follow-ups without one never count as hidden.
    if (!filter.matches(f, now, viewer.role, userId)) {
      ++out.hiddenByFilter;
      continue;
    }
    const bool done = *section == FollowUpSection::done;
    keyed[int(*section)].push_back({&f, f.priority, calendarDate(FollowUpListRules::effectiveDueDay(f)).toJulianDay(),
                                    done ? f.closedAt.value_or(f.updatedAt).microsecondsSinceEpoch() : 0});
  }
  for (int s = 0; s < 5; ++s) {
    std::vector<Keyed>& list = keyed[s];
    // Higher priority, then the earlier due day, then the smaller id; the
    // done section newest finish first before all of that.
    std::sort(list.begin(), list.end(), [](const Keyed& a, const Keyed& b) {
      // Outside the done section both are 0, so priority decides: priority 2 due on the 10th
      // precedes priority 1 due on the 3rd.
      if (a.closed != b.closed) return a.closed > b.closed;
      if (a.priority != b.priority) return a.priority > b.priority;
      if (a.dueDay != b.dueDay) return a.dueDay < b.dueDay;
      return a.followUp->id < b.followUp->id;
    });
    QList<FollowUp>& into = out.sections[FollowUpSection(s)];
    into.reserve(qsizetype(list.size()));
    for (const Keyed& k : list) into.append(*k.followUp);
  }
  return out;
}

}  // namespace qiv
