#include "domain/entities/sign_up.h"

#include "domain/entities/entity_json.h"

namespace qiv {

AccountDeletionRequest AccountDeletionRequest::fromJson(const Json& row) {
  AccountDeletionRequest r;
  r.id = jsonString(row, "id");
  r.requestedBy = jsonString(row, "requested_by");
  r.reason = jsonString(row, "reason");
  r.contact = jsonString(row, "contact");
  r.status = jsonString(row, "status", r.status);
  r.clinicName = jsonString(row, "clinic_name");
  r.createdAt = jsonInstantOr(row, "created_at");
  return r;
}

Json AccountDeletionRequest::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["requested_by"] = requestedBy;
  j["reason"] = reason;
  j["contact"] = contact;
  j["status"] = status;
  j["clinic_name"] = clinicName;
  j["created_at"] = jsonInstant(createdAt);
  return j;
}

SupportTicket SupportTicket::opened(const QString& id, SupportKind kind, const QString& title, const DateTime& now) {
  SupportTicket t;
  t.id = id;
  t.kind = kind;
  t.title = title;
  t.lastMessageAt = now;
  t.updatedAt = now;
  return t;
}

SupportTicket SupportTicket::fromJson(const Json& row) {
  SupportTicket t;
  t.id = jsonString(row, "id");
  if (auto n = jsonOptInt(row, "number")) t.number = int(*n);
  t.kind = fromCode<SupportKind>(jsonOptString(row, "kind"));
  t.title = jsonString(row, "title");
  t.status = fromCode<SupportStatus>(jsonOptString(row, "status"));
  t.assigneeName = jsonOptString(row, "assignee_name");
  t.lastMessageAt = jsonInstantOr(row, "last_message_at");
  t.lastFrom = fromCode<SupportSide>(jsonOptString(row, "last_from"));
  t.solvedAt = jsonOptInstant(row, "solved_at");
  t.solvedFeedback = jsonOptString(row, "solved_feedback");
  t.solvedFeedbackAt = jsonOptInstant(row, "solved_feedback_at");
  t.updatedAt = jsonInstantOr(row, "updated_at");
  return t;
}

Json SupportTicket::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["number"] = jsonOpt(number);
  j["kind"] = code(kind);
  j["title"] = title;
  j["status"] = code(status);
  j["assignee_name"] = jsonOpt(assigneeName);
  j["last_message_at"] = jsonInstant(lastMessageAt);
  j["last_from"] = code(lastFrom);
  j["solved_at"] = jsonInstant(solvedAt);
  j["solved_feedback"] = jsonOpt(solvedFeedback);
  j["solved_feedback_at"] = jsonInstant(solvedFeedbackAt);
  j["updated_at"] = jsonInstant(updatedAt);
  return j;
}

}  // namespace qiv
