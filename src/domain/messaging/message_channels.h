#pragma once

#include "domain/entities/follow_up_channels.h"
#include "domain/messaging/patient_channels.h"

#include <QList>
#include <QString>

namespace qiv {

// The channels automatic messages may use, from the clinic's active patient
// channel: SMS or e-mail alone; none with Telegram (and WhatsApp never).
QList<MessageChannel> offeredMessageChannels(PatientChannel active);
QList<MessageChannel> offeredMessageChannels();

// Whether booking a visit queues an automatic visit reminder: the reminder
// type is on in the grid for at least one offered channel.
bool visitReminderQueued(const FollowUpChannels& grid, const QList<MessageChannel>& offered);
bool visitReminderQueued(const FollowUpChannels& grid);

// The one-line help of a message type; empty for the types without one.
QString messageTypeHelp(MessageType type, bool fa);

}  // namespace qiv
