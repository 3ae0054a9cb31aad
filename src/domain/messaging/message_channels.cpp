/*
 * Turns the clinic's single active patient channel into the list of channels automatic messages
 * may use, and checks a clinic's grid against that list to tell whether a visit reminder would be
 * queued. The overloads without a channel or a list start from PatientComms::active() and hand
 * over to the explicit ones, so both forms follow one rule. The help texts are fixed sentences
 * picked by message type and language.
 */
#include "domain/messaging/message_channels.h"

#include "domain/messaging/patient_comms.h"

namespace qiv {

QList<MessageChannel> offeredMessageChannels(PatientChannel active) {
  switch (active) {
    case PatientChannel::sms: return {MessageChannel::sms};
    case PatientChannel::email: return {MessageChannel::email};
    // Breaks out to the empty list instead of falling back to e-mail, so with Telegram active no
    // channel is offered at all.
    case PatientChannel::telegram: break;
  }
  return {};
}

QList<MessageChannel> offeredMessageChannels() { return offeredMessageChannels(PatientComms::active()); }

bool visitReminderQueued(const FollowUpChannels& grid, const QList<MessageChannel>& offered) {
  return grid.anyOn(MessageType::reminder, offered);
}

bool visitReminderQueued(const FollowUpChannels& grid) { return visitReminderQueued(grid, offeredMessageChannels()); }

QString messageTypeHelp(MessageType type, bool fa) {
  switch (type) {
    case MessageType::reminder:
      return fa ? QStringLiteral("پیش از هر نوبت، طبق تنظیم بخش یادآوری‌ها.")
                : QStringLiteral("Before each visit, as set under Reminders.");
    case MessageType::recall:
      return fa ? QStringLiteral("دو هفته پیش از موعد معاینه، و دو هفته و شش هفته پس از آن.")
                : QStringLiteral("Two weeks before the check-up is due, then two weeks and six weeks after.");
    case MessageType::treatment:
      return fa ? QStringLiteral(
                      "وقتی درمان پذیرفته‌شده نوبت ندارد: یک هفته و سه هفته پس از پذیرفتن.")
                : QStringLiteral(
                      "When accepted treatment isn't booked: a week, then three weeks, after it was accepted.");
    case MessageType::missed:
      return fa ? QStringLiteral("روز بعد از نوبتی که بیمار نیامد یا لغو شد، و یک هفته بعد.")
                : QStringLiteral("The day after a missed or cancelled visit, then a week on.");
    default: break;
  }
  return {};
}

}  // namespace qiv
