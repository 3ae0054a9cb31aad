#include "domain/follow_ups/follow_up_worklist.h"

#include <algorithm>

namespace qiv {

bool FollowUpFilter::matches(const FollowUp& followUp, const DateTime& now, UserRole role,
                             const std::optional<QString>& userId) const {
  if (!kinds.isEmpty() && !kinds.contains(followUp.kind)) return false;
  if (urgentOnly && followUp.priority < 1) return false;
  if (providerId && followUp.providerId != providerId) return false;
  switch (owner) {
    case FollowUpOwner::all: return true;
    case FollowUpOwner::mine: return userId && (followUp.assigneeId == userId || followUp.claimHolder(now) == userId);
    case FollowUpOwner::myRole: return FollowUpListRules::isForMember(followUp, now, role, userId);
    case FollowUpOwner::unassigned: return !followUp.assigneeId;
  }
  return true;
}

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
  const std::optional<QString> userId = viewer.userId.isEmpty() ? std::nullopt : std::optional<QString>(viewer.userId);
  for (const FollowUp& f : followUps) {
    if (!FollowUpListRules::visible(f, viewer.scopeAllows, viewer.isScoped)) continue;
    const std::optional<FollowUpSection> section = FollowUpListRules::sectionOf(f, now);
    if (!section) continue;
    if (filter.matches(f, now, viewer.role, userId)) out.sections[*section].append(f);
    else ++out.hiddenByFilter;
  }
  for (QList<FollowUp>& list : out.sections)
    std::stable_sort(list.begin(), list.end(), [](const FollowUp& a, const FollowUp& b) {
      return FollowUpListRules::compareFollowUps(a, b) < 0;
    });
  QList<FollowUp>& done = out.sections[FollowUpSection::done];
  std::stable_sort(done.begin(), done.end(), [](const FollowUp& a, const FollowUp& b) {
    return a.closedAt.value_or(a.updatedAt).isAfter(b.closedAt.value_or(b.updatedAt));
  });
  return out;
}

}  // namespace qiv
