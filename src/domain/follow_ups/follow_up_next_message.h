#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/follow_up.h"
#include "domain/entities/follow_up_channels.h"
#include "domain/follow_ups/follow_up_cadence.h"

#include <QList>
#include <optional>

namespace qiv {

struct CommunicationEntry;

// What the next automatic message of a follow-up needs: the cadence the app
// ships, the clinic's channel choices and the channels this build's patient
// channel offers.
struct FollowUpMessagePlan {
  FollowUpCadence cadence;
  FollowUpChannels channels;
  QList<MessageChannel> offered;
};

// When and on which channel a follow-up's next automatic message goes out.
struct FollowUpNextMessage {
  MessageChannel channel = MessageChannel::sms;
  DateTime day;
  friend bool operator==(const FollowUpNextMessage&, const FollowUpNextMessage&) = default;
};

// The highest step sent out in the follow-up's current cycle; none before
// the first.
std::optional<int> lastCadenceStepSent(const FollowUp& followUp, const QList<CommunicationEntry>& entries);

// The day of the next automatic message: none unless the follow-up is open,
// not paused, of a kind that is a message type with an offered channel
// switched on; today when a step is due now (a step that fell due before the
// type was switched on does not count), else the next step's day.
std::optional<DateTime> nextMessageOn(const FollowUp& followUp, const FollowUpCadence& cadence,
                                      const FollowUpChannels& channels, std::optional<int> lastStepSent,
                                      const QList<MessageChannel>& offered, const DateTime& today);

// The channel it would go on: the clinic's first preferred channel that is
// offered and on for the kind's message type (a recall without one), else
// the first offered channel.
std::optional<MessageChannel> nextMessageChannel(const FollowUp& followUp, const FollowUpChannels& channels,
                                                 const QList<MessageChannel>& offered);

std::optional<FollowUpNextMessage> followUpNextMessage(const FollowUp& followUp, const FollowUpMessagePlan& plan,
                                                       const QList<CommunicationEntry>& entries, const DateTime& today);

}  // namespace qiv
