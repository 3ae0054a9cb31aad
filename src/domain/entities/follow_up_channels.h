#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Declared in the fixed channel order used wherever channels are listed or encoded.
enum class MessageChannel { sms, email, whatsapp, telegram };
enum class MessageType { reminder, recall, treatment, missed, postOp, labReady, balance, forms, marketing };
// Groups of message types for screens; nothing is decided on it.
enum class MessageCategory { visits, care, billing, forms, marketing };

template <>
struct EnumCodes<MessageChannel> {
  using E = MessageChannel;
  static constexpr std::string_view type = "MessageChannel";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(sms, "sms"), QIV_CODE(email, "email"),
                                             QIV_CODE(whatsapp, "whatsapp"), QIV_CODE(telegram, "telegram")};
};
template <>
struct EnumCodes<MessageType> {
  using E = MessageType;
  static constexpr std::string_view type = "MessageType";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(reminder, "reminder"), QIV_CODE(recall, "recall"),  QIV_CODE(treatment, "treatment"),
      QIV_CODE(missed, "missed"),     QIV_CODE(postOp, "post_op"), QIV_CODE(labReady, "lab_ready"),
      QIV_CODE(balance, "balance"),   QIV_CODE(forms, "forms"),    QIV_CODE(marketing, "marketing")};
};

QList<MessageChannel> allMessageChannels();  // sms, email, whatsapp, telegram
QList<MessageType> allMessageTypes();
QString messageChannelLabel(MessageChannel channel, bool fa);
QString messageTypeLabel(MessageType type, bool fa);
MessageCategory messageCategory(MessageType type);

// Which channels each patient message type may use, the clinic's preference
// order, since when each type is on and its daily backlog. Kept as JSON in
// the clinic settings' `follow_up_json`; values that encode alike are equal.
struct FollowUpChannels {
  QMap<MessageType, QList<MessageChannel>> channels;  // no entry: never set
  QList<MessageChannel> order;
  QMap<MessageType, DateTime> since;  // UTC
  QMap<MessageType, int> backlog;

  static constexpr int kMaxBacklog = 50;

  // Never fails: bad or missing parts are left out.
  static FollowUpChannels fromJson(const QString& text);
  QString toJson() const;
  // The keys the stored object may hold: "order" and, per type, its code,
  // "since.<code>" and "backlog.<code>".
  static QStringList allowedJsonKeys();

  // The stored list when set (even empty); otherwise all four channels for
  // reminders and none for every other type.
  QList<MessageChannel> channelsFor(MessageType type) const;
  bool isOn(MessageType type, MessageChannel channel) const { return channelsFor(type).contains(channel); }
  bool anyOn(MessageType type, const QList<MessageChannel>& channels) const;
  // The stored order, then telegram, whatsapp, email, sms; each channel once.
  QList<MessageChannel> effectiveOrder() const;
  int backlogPerDay(MessageType type) const;

  FollowUpChannels withBacklog(MessageType type, int n) const;
  FollowUpChannels withAnswer(MessageType type, const QList<MessageChannel>& chosen, const DateTime& now,
                              const QList<MessageChannel>& offered) const;
  FollowUpChannels withTicked(MessageType type, MessageChannel channel, bool on, const DateTime& now,
                              const QList<MessageChannel>& offered) const;

  friend bool operator==(const FollowUpChannels& a, const FollowUpChannels& b) { return a.toJson() == b.toJson(); }
};
size_t qHash(const FollowUpChannels& value, size_t seed = 0);

// One patient's opt-outs and preferred channel (`patient_contact_prefs`).
// A patient without a row has the default value.
struct PatientContactPrefs {
  QString patientId;
  bool remindersOff = false;
  bool careOff = false;
  bool checkupsOff = false;
  bool billingOff = false;
  bool marketingOptIn = false;
  bool doNotContact = false;
  std::optional<MessageChannel> preferredChannel;  // unknown codes read as none
  std::optional<QString> language;                 // "fa" or "en"; anything else reads as none
  std::optional<DateTime> unsubscribedAt;
  std::optional<DateTime> updatedAt;

  static PatientContactPrefs fromJson(const Json& row);
  Json toJson() const;
  // The column names whose values differ, in column order; the audit and
  // sync of contact preferences use it.
  static QStringList changedBetween(const PatientContactPrefs& before, const PatientContactPrefs& after);

  friend bool operator==(const PatientContactPrefs&, const PatientContactPrefs&) = default;
};

}  // namespace qiv
