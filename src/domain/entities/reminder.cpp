#include "domain/entities/reminder.h"

#include "domain/entities/entity_json.h"

namespace qiv {

QString reminderTypeLabel(ReminderType type, bool fa) {
  switch (type) {
    case ReminderType::appointment: return fa ? QStringLiteral("نوبت") : QStringLiteral("Appointment");
    case ReminderType::recall: return fa ? QStringLiteral("یادآوری مراجعه") : QStringLiteral("Recall");
    case ReminderType::labCase: return fa ? QStringLiteral("کار لابراتوار") : QStringLiteral("Lab case");
    case ReminderType::custom: return fa ? QStringLiteral("یادآوری") : QStringLiteral("Reminder");
  }
  return {};
}

int Reminder::notificationId() const {
  // One-at-a-time hash over the UTF-16 units, in 32-bit arithmetic.
  quint32 h = 0;
  for (QChar unit : id) {
    h += unit.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  h &= 0x3fffffffu;
  return h == 0 ? 1 : int(h);
}

Reminder Reminder::fromJson(const Json& row) {
  Reminder r;
  r.id = jsonString(row, "id");
  r.patientId = jsonString(row, "patient_id");
  r.type = fromCode<ReminderType>(jsonOptString(row, "type"));
  r.title = jsonString(row, "title");
  r.dueDate = jsonInstantOr(row, "due_date");
  r.channel = jsonString(row, "channel", QStringLiteral("notification"));
  r.status = jsonString(row, "status", QStringLiteral("pending"));
  r.note = jsonOptString(row, "note");
  r.relatedId = jsonOptString(row, "related_id");
  r.emailSentAt = jsonOptInstant(row, "email_sent_at");
  return r;
}

Json Reminder::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["type"] = code(type);
  j["title"] = title;
  j["due_date"] = jsonInstant(dueDate);
  j["channel"] = channel;
  j["status"] = status;
  j["note"] = jsonOpt(note);
  j["related_id"] = jsonOpt(relatedId);
  j["email_sent_at"] = jsonInstant(emailSentAt);
  return j;
}

ReminderEmailCopy ReminderEmailCopy::fromJson(const QString& text) {
  const Json j = jsonObjectOrEmpty(text);
  auto read = [&](const char* key) { return jsonString(j, key).trimmed(); };
  return {read("greeting"), read("signOff"), read("footerNote"), read("replyTo")};
}

QString ReminderEmailCopy::toJson() const {
  Json j = Json::object();
  if (!greeting.isEmpty()) j["greeting"] = greeting;
  if (!signOff.isEmpty()) j["signOff"] = signOff;
  if (!footerNote.isEmpty()) j["footerNote"] = footerNote;
  if (!replyTo.isEmpty()) j["replyTo"] = replyTo;
  return toJsonText(j);
}

QString ReminderEmailCopy::toString() const { return QStringLiteral("ReminderEmailCopy(") + toJson() + u')'; }

CommunicationEntry CommunicationEntry::fromJson(const Json& row) {
  CommunicationEntry e;
  e.id = jsonString(row, "id");
  e.patientId = jsonString(row, "patient_id");
  e.channel = jsonString(row, "channel");
  e.subject = jsonString(row, "subject");
  e.body = jsonString(row, "body");
  e.status = jsonString(row, "status", QStringLiteral("sent"));
  e.sentAt = jsonInstantOr(row, "sent_at");
  e.createdBy = jsonOptString(row, "created_by");
  e.followUpId = jsonOptString(row, "follow_up_id");
  if (auto n = jsonOptInt(row, "epoch")) e.epoch = int(*n);
  if (auto n = jsonOptInt(row, "step")) e.step = int(*n);
  e.direction = jsonOptString(row, "direction");
  e.outcome = jsonOptString(row, "outcome");
  return e;
}

Json CommunicationEntry::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["channel"] = channel;
  j["subject"] = subject;
  j["body"] = body;
  j["status"] = status;
  j["sent_at"] = jsonInstant(sentAt);
  j["created_by"] = jsonOpt(createdBy);
  j["follow_up_id"] = jsonOpt(followUpId);
  j["epoch"] = jsonOpt(epoch);
  j["step"] = jsonOpt(step);
  j["direction"] = jsonOpt(direction);
  j["outcome"] = jsonOpt(outcome);
  return j;
}

}  // namespace qiv
