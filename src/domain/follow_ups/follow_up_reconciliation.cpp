/*
 * Turns the drafts of the rules into row writes and settles which side wins when a write meets a
 * changed row. Each draft is matched to a stored follow-up by its prefixed id; a match gives at
 * most one write holding the changed columns, and an unmatched live draft gives a new row. Closing
 * and reopening times are whole seconds pushed past each other, and the merge function compares
 * those times to decide whether a finish or a reopening stands.
 */
#include "domain/follow_ups/follow_up_reconciliation.h"

#include "domain/follow_ups/follow_up_catalog.h"

#include <QHash>
#include <chrono>

namespace qiv {

namespace {

DateTime wholeSecond(const DateTime& t) {
  const qint64 us = t.microsecondsSinceEpoch();
  // The double remainder rounds down before 1970 as well: 1'500'000 becomes 1'000'000, and -1
  // becomes -1'000'000 instead of 0.
  const qint64 floored = us - (((us % 1'000'000) + 1'000'000) % 1'000'000);
  return DateTime::fromMicrosecondsSinceEpoch(floored, t.isUtc());
}

std::optional<DateTime> later(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  if (!a) return b;
  if (!b) return a;
  return b->isAfter(*a) ? b : a;
}

std::optional<FollowUpWrite> change(const FollowUp& stored, const FollowUpDraft& draft, const DateTime& now) {
  // The limit 3 is one past kFollowUpRulesVersion, so rows of this version and older ones are
  // still updated.
  if (stored.isTerminal() || stored.rulesVersion >= 3) return std::nullopt;
  FollowUp after = stored;
  QSet<QString> changed;
  if (draft.status != stored.status) {
    if (FollowUpStatus::isTerminal(draft.status)) {
      after.status = draft.status;
      // Stamped after the last reopening, so followUpAfterWrite does not take this close for an
      // older one and drop it.
      after.closedAt = followUpStampAfter(now, stored.reopenedAt);
      after.closedReason = draft.closedReason;
      changed << QStringLiteral("status") << QStringLiteral("closed_at") << QStringLiteral("closed_reason");
    } else if (draft.status == u"open" && stored.isWaiting()) {
      after.status = draft.status;
      // A waiting follow-up that opens again starts a new cycle. Contacts and cadence steps are
      // counted by epoch, so both begin afresh from the new anchor.
      after.epoch = stored.epoch + 1;
      after.anchorOn = dayOf(draft.anchor);
      changed << QStringLiteral("status") << QStringLiteral("epoch") << QStringLiteral("anchor_on");
    } else {
      after.status = draft.status;
      changed << QStringLiteral("status");
    }
  }
  if (!sameReason(draft.reason, stored.reason)) {
    after.reason = draft.reason;
    changed << QStringLiteral("reason_json");
  }
  // Only a raise is written; a draft with a lower priority leaves the stored one.
  if (draft.priority > stored.priority) {
    after.priority = draft.priority;
    changed << QStringLiteral("priority");
  }
  const QString provider = draft.providerId.value_or(QString()).trimmed();
  if (!provider.isEmpty() && stored.providerId != provider) {
    after.providerId = provider;
    changed << QStringLiteral("provider_id");
  }
  // Tested before the version is set, so an older rules version alone never causes a write.
  if (changed.isEmpty()) return std::nullopt;
  if (stored.rulesVersion != kFollowUpRulesVersion) {
    after.rulesVersion = kFollowUpRulesVersion;
    changed << QStringLiteral("rules_version");
  }
  after.updatedAt = now;
  return FollowUpWrite{stored, std::move(after), std::move(changed)};
}

}  // namespace

DateTime followUpStampAfter(const DateTime& t, const std::optional<DateTime>& after) {
  const DateTime s = wholeSecond(t);
  if (!after) return s;
  // With t at 10:00:05.7 and a reopening at 10:00:05.2 both floor to 10:00:05, and the result is
  // 10:00:06.
  const DateTime next = wholeSecond(*after).add(std::chrono::duration_cast<Micros>(std::chrono::seconds(1)));
  return next.isAfter(s) ? next : s;
}

std::vector<FollowUpWrite> reconcileFollowUps(const QString& clinicId, const QList<FollowUpDraft>& drafts,
                                              const DateTime& now, const QList<FollowUp>& stored) {
  QHash<QString, const FollowUp*> byId;
  // The pointers refer into `stored`, which must stay unchanged while the map is in use.
  for (const FollowUp& f : stored) byId.insert(f.id, &f);
  std::vector<FollowUpWrite> writes;
  for (const FollowUpDraft& draft : drafts) {
    const QString id = clinicId + u':' + draft.id;
    if (const FollowUp* existing = byId.value(id)) {
      if (auto write = change(*existing, draft, now)) writes.push_back(std::move(*write));
      continue;
    }
    if (FollowUpStatus::isTerminal(draft.status)) continue;  // a finished follow-up is never created
    FollowUp f;
    f.id = id;
    f.kind = code(draft.kind);
    f.status = draft.status;
    f.anchorOn = dayOf(draft.anchor);
    f.createdAt = now;
    f.updatedAt = now;
    f.patientId = draft.patientId;
    f.sourceId = draft.sourceId;
    f.providerId = draft.providerId;
    f.priority = draft.priority;
    f.reason = draft.reason;
    f.handlerRole = draft.handlerRole;
    f.rulesVersion = kFollowUpRulesVersion;
    f.epoch = 1;
    // No earlier row and no changed columns: this is how a write that creates a follow-up differs
    // from an update.
    writes.push_back({std::nullopt, std::move(f), {}});
  }
  return writes;
}

FollowUpTerminalFields followUpAfterWrite(const FollowUpTerminalFields& current,
                                          const FollowUpTerminalFields& incoming) {
  const auto laterClosed = later(current.closedAt, incoming.closedAt);
  const auto laterReopened = later(current.reopenedAt, incoming.reopenedAt);
  const bool currentFinal = FollowUpStatus::isTerminal(current.status);
  const bool incomingFinal = FollowUpStatus::isTerminal(incoming.status);
  const bool differ = current.status != incoming.status;
  // A finished row opens again only if a reopening is known and it is not before the row's close.
  if (currentFinal && !incomingFinal && differ) {
    if (!laterReopened || (current.closedAt && laterReopened->isBefore(*current.closedAt))) return current;
  } else if (currentFinal && incomingFinal && differ) {
    // Both sides finished with different statuses: the row keeps its own, whichever time is later.
    return current;
  } else if (!currentFinal && incomingFinal) {
    // A close reaching a reopened row is dropped when it has no time, or one before the reopening.
    if (current.reopenedAt && (!laterClosed || laterClosed->isBefore(*current.reopenedAt))) return current;
  }
  return {laterClosed, incoming.closedReason, laterReopened, incoming.status};
}

}  // namespace qiv
