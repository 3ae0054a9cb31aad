/*
 * Works out when, and on which channel, the next automatic message of a follow-up would go out.
 * The communication log gives the last step sent, the cadence turns that into a day, and the
 * clinic's channel order gives the channel. A missing day or channel means there is no message to
 * announce.
 */
#include "domain/follow_ups/follow_up_next_message.h"

#include "core/utils/code_enum.h"
#include "domain/entities/reminder.h"

namespace qiv {

std::optional<int> lastCadenceStepSent(const FollowUp& f, const QList<CommunicationEntry>& entries) {
  std::optional<int> last;
  for (const CommunicationEntry& e : entries) {
    // Incoming entries, those of another cycle and those without a step are skipped. An entry with
    // no epoch belongs to cycle 1.
    if (e.followUpId != f.id || e.direction != u"out" || e.epoch.value_or(1) != f.epoch || !e.step) continue;
    // The highest step counts, not the latest entry: steps 1, 3, 2 give 3.
    if (!last || *e.step > *last) last = e.step;
  }
  return last;
}

std::optional<DateTime> nextMessageOn(const FollowUp& f, const FollowUpCadence& cadence,
                                      const FollowUpChannels& channels, std::optional<int> lastStepSent,
                                      const QList<MessageChannel>& offered, const DateTime& today) {
  if (!f.isOpen() || f.autoPaused) return std::nullopt;
  const std::optional<MessageType> type = tryFromCode<MessageType>(f.kind);
  if (!type || !channels.anyOn(*type, offered)) return std::nullopt;
  const std::optional<DateTime> since =
      channels.since.contains(*type) ? std::optional<DateTime>(channels.since.value(*type)) : std::nullopt;
  // A due step that is only backlog does not return here; the search goes on to the step after
  // today.
  if (const auto due = cadence.nextStep(f.anchorOn, f.kind, lastStepSent, f.reason, since, today); due && !due->backlog)
    return today;
  if (const auto next = cadence.upcomingStep(f.anchorOn, f.kind, lastStepSent, f.reason, today)) return next->day;
  return std::nullopt;
}

std::optional<MessageChannel> nextMessageChannel(const FollowUp& f, const FollowUpChannels& channels,
                                                 const QList<MessageChannel>& offered) {
  const MessageType type = tryFromCode<MessageType>(f.kind).value_or(MessageType::recall);
  const QList<MessageChannel> on = channels.channelsFor(type);
  // The clinic's preference decides the order, while `offered` and `on` only filter it.
  for (MessageChannel c : channels.effectiveOrder())
    if (offered.contains(c) && on.contains(c)) return c;
  if (!offered.isEmpty()) return offered.first();
  return std::nullopt;
}

std::optional<FollowUpNextMessage> followUpNextMessage(const FollowUp& f, const FollowUpMessagePlan& plan,
                                                       const QList<CommunicationEntry>& entries,
                                                       const DateTime& today) {
  const auto day = nextMessageOn(f, plan.cadence, plan.channels, lastCadenceStepSent(f, entries), plan.offered, today);
  // The day is settled first, since it carries the tests for open, paused and switched-on types
  // that the channel choice does not make.
  if (!day) return std::nullopt;
  const auto channel = nextMessageChannel(f, plan.channels, plan.offered);
  if (!channel) return std::nullopt;
  return FollowUpNextMessage{*channel, *day};
}

}  // namespace qiv
