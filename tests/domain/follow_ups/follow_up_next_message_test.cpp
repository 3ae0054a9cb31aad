// When a follow-up's next automatic message goes out and on which channel:
// only for an open, unpaused follow-up whose message type has an offered
// channel on; today for a step due now, else the next step's day; a step due
// before the type was switched on does not count; the cycle's own steps only.

#include "domain/follow_ups/follow_up_next_message.h"

#include "domain/entities/reminder.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

const char* const kSteps = R"({"kinds": {
  "recall": {"steps": [{"n": 1, "day": 0, "message": "a"}, {"n": 2, "day": 7, "message": "b"}]},
  "visits_unclosed": {"steps": [{"n": 1, "day": 0, "message": "a"}]}}})";

FollowUp recallDue(const DateTime& anchor) {
  FollowUp f;
  f.id = QStringLiteral("c:recall:p1:2031-05-01");
  f.kind = QStringLiteral("recall");
  f.anchorOn = anchor;
  f.epoch = 2;
  return f;
}

CommunicationEntry sent(const FollowUp& f, int step, std::optional<int> epoch, const char* direction = "out") {
  CommunicationEntry e;
  e.followUpId = f.id;
  e.step = step;
  e.epoch = epoch;
  e.direction = QString::fromUtf8(direction);
  return e;
}

TEST(FollowUpNextMessage, TheDayAndChannelFollowTheCadenceAndTheClinicsChoices) {
  FollowUpMessagePlan plan;
  plan.cadence = *FollowUpCadence::fromJson(QString::fromLatin1(kSteps));
  plan.offered = {MessageChannel::sms};
  const DateTime anchor = DateTime::local(2031, 5, 1);
  const DateTime today = DateTime::local(2031, 5, 3);
  plan.channels = plan.channels.withTicked(MessageType::recall, MessageChannel::sms, true,
                                           DateTime::local(2031, 4, 1).toUtc(), plan.offered);
  FollowUp f = recallDue(anchor);

  // Step 1 fell due on the anchor day and was not sent: it goes today.
  auto next = followUpNextMessage(f, plan, {}, today);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->day, today);
  EXPECT_EQ(next->channel, MessageChannel::sms);
  // Sent in this cycle: the next is step 2, a week after the anchor. A step
  // of an earlier cycle, an incoming entry or another follow-up's do not count.
  EXPECT_EQ(followUpNextMessage(f, plan, {sent(f, 1, 2)}, today)->day, addDays(anchor, 7));
  EXPECT_EQ(followUpNextMessage(f, plan, {sent(f, 1, std::nullopt), sent(f, 1, 2, "in")}, today)->day, today);
  EXPECT_EQ(lastCadenceStepSent(f, {sent(f, 1, 2), sent(f, 2, 2), sent(f, 5, 1)}), 2);
  EXPECT_EQ(followUpNextMessage(f, plan, {sent(f, 2, 2)}, today), std::nullopt) << "the series is over";

  // Switched on only after step 1 fell due: that step does not count, step 2 does.
  FollowUpMessagePlan late = plan;
  late.channels.since[MessageType::recall] = DateTime::local(2031, 5, 2, 9).toUtc();
  EXPECT_EQ(followUpNextMessage(f, late, {}, today)->day, addDays(anchor, 7));

  // None when waiting, paused, of a kind no message goes for, or with no offered channel on.
  FollowUp waiting = f;
  waiting.status = QStringLiteral("waiting");
  FollowUp paused = f;
  paused.autoPaused = true;
  FollowUp unclosed = f;
  unclosed.kind = QStringLiteral("visits_unclosed");
  for (const FollowUp& none : {waiting, paused, unclosed})
    EXPECT_EQ(followUpNextMessage(none, plan, {}, today), std::nullopt) << none.kind.toStdString();
  FollowUpMessagePlan off = plan;
  off.offered = {MessageChannel::email};
  EXPECT_EQ(followUpNextMessage(f, off, {}, today), std::nullopt);

  // The clinic's preferred channel that is offered and on wins; else the first offered.
  FollowUpMessagePlan both = plan;
  both.offered = {MessageChannel::sms, MessageChannel::email};
  both.channels = both.channels.withTicked(MessageType::recall, MessageChannel::email, true,
                                           DateTime::local(2031, 4, 1).toUtc(), both.offered);
  both.channels.order = {MessageChannel::email, MessageChannel::sms};
  EXPECT_EQ(nextMessageChannel(f, both.channels, both.offered), MessageChannel::email);
  both.channels.order = {MessageChannel::sms};
  EXPECT_EQ(nextMessageChannel(f, both.channels, both.offered), MessageChannel::sms);
  EXPECT_EQ(nextMessageChannel(unclosed, FollowUpChannels{}, both.offered), MessageChannel::sms);
}

}  // namespace
}  // namespace qiv::test
