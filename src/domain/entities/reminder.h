#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

enum class ReminderType { appointment, recall, labCase, custom };
// What a reminder row can offer; travels through menus by name.
enum class ReminderRowAction { done, dismiss, send, cancelEmail, cancelSms, sendAgain, delete_ };

template <>
struct EnumCodes<ReminderType> {
  using E = ReminderType;
  static constexpr std::string_view type = "ReminderType";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(appointment, "appointment"), QIV_CODE(recall, "recall"),
                                             QIV_CODE(labCase, "labCase"), QIV_CODE(custom, "custom")};
  static constexpr E fallback = E::custom;
};
template <>
struct EnumCodes<ReminderRowAction> {
  using E = ReminderRowAction;
  static constexpr std::string_view type = "ReminderRowAction";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(done, "done"),
                                             QIV_CODE(dismiss, "dismiss"),
                                             QIV_CODE(send, "send"),
                                             QIV_CODE(cancelEmail, "cancelEmail"),
                                             QIV_CODE(cancelSms, "cancelSms"),
                                             QIV_CODE(sendAgain, "sendAgain"),
                                             QIV_CODE_NAMED(delete_, "delete", "delete")};
};

QString reminderTypeLabel(ReminderType type, bool fa);

struct Reminder {
  QString id;
  QString patientId;  // empty when it concerns no patient
  ReminderType type = ReminderType::custom;
  QString title;
  DateTime dueDate;
  QString channel = QStringLiteral("notification");  // "notification", "email" or "sms"
  QString status = QStringLiteral("pending");        // "pending", "done" or "dismissed"
  std::optional<QString> note;
  std::optional<QString> relatedId;
  std::optional<DateTime> emailSentAt;

  bool isPending() const { return status == u"pending"; }
  bool isSent() const { return emailSentAt && (channel == u"email" || channel == u"sms"); }
  bool isTexted() const { return isSent() && channel == u"sms"; }
  bool isEmailed() const { return isSent() && channel == u"email"; }
  // The id of the reminder's desktop notification: a stable hash of `id`,
  // the same on every run, never 0 and never negative.
  int notificationId() const;

  static Reminder fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const Reminder&, const Reminder&) = default;
};

// The clinic's wording around reminder e-mails (`reminder_email_json`).
struct ReminderEmailCopy {
  QString greeting;
  QString signOff;
  QString footerNote;
  QString replyTo;

  // Never fails; texts are trimmed, non-texts read as empty.
  static ReminderEmailCopy fromJson(const QString& text);
  // Only non-empty texts, keys in field order; the empty value is "{}".
  QString toJson() const;
  // "ReminderEmailCopy(<json>)", for logs.
  QString toString() const;

  friend bool operator==(const ReminderEmailCopy&, const ReminderEmailCopy&) = default;
};

// One logged message to a patient (`communication_log`).
struct CommunicationEntry {
  QString id;
  QString patientId;
  QString channel;
  QString subject;
  QString body;
  QString status = QStringLiteral("sent");  // "sent" or "failed"
  DateTime sentAt;
  std::optional<QString> patientName;  // joined for display, never stored
  std::optional<QString> createdBy;
  std::optional<QString> followUpId;
  std::optional<int> epoch;  // missing counts as 1 where epochs are compared
  std::optional<int> step;
  std::optional<QString> direction;
  std::optional<QString> outcome;

  bool failed() const { return status == u"failed"; }

  static CommunicationEntry fromJson(const Json& row);
  Json toJson() const;  // without the joined patient name

  friend bool operator==(const CommunicationEntry&, const CommunicationEntry&) = default;
};

}  // namespace qiv
