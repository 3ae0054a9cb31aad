#include "domain/entities/appointment.h"

#include "domain/appointments/confirmation_status.h"
#include "domain/entities/entity_json.h"
#include "domain/entities/status_codes.h"

namespace qiv {

QString Appointment::visitStatusKey() const { return VisitStatus::normalize(visitStatus); }

QString Appointment::confirmationKey() const { return ConfirmationStatus::normalize(confirmationStatus); }

Appointment Appointment::fromJson(const Json& row) {
  Appointment a;
  a.id = jsonString(row, "id");
  a.patientId = jsonString(row, "patient_id");
  a.startTime = jsonInstantOr(row, "start_time");
  a.endTime = jsonInstantOr(row, "end_time");
  a.operatoryId = jsonString(row, "operatory_id");
  a.notes = jsonOptString(row, "notes");
  a.status = jsonString(row, "status", a.status);
  a.visitStatus = jsonString(row, "visit_status", a.visitStatus);
  a.confirmationStatus = jsonString(row, "confirmation_status", a.confirmationStatus);
  a.arrivedAt = jsonOptInstant(row, "arrived_at");
  a.createdAt = jsonInstantOr(row, "created_at");
  a.providerId = jsonOptString(row, "provider_id");
  a.planId = jsonOptString(row, "plan_id");
  if (auto n = jsonOptInt(row, "visit_number")) a.visitNumber = int(*n);
  a.seriesId = jsonOptString(row, "series_id");
  a.typeCode = jsonOptString(row, "type_code");
  a.createdBy = jsonOptString(row, "created_by");
  a.statusBy = jsonOptString(row, "status_by");
  return a;
}

Json Appointment::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["start_time"] = jsonInstant(startTime);
  j["end_time"] = jsonInstant(endTime);
  j["operatory_id"] = operatoryId;
  j["notes"] = jsonOpt(notes);
  j["status"] = status;
  j["visit_status"] = visitStatus;
  j["confirmation_status"] = confirmationStatus;
  j["arrived_at"] = jsonInstant(arrivedAt);
  j["created_at"] = jsonInstant(createdAt);
  j["provider_id"] = jsonOpt(providerId);
  j["plan_id"] = jsonOpt(planId);
  j["visit_number"] = jsonOpt(visitNumber);
  j["series_id"] = jsonOpt(seriesId);
  j["type_code"] = jsonOpt(typeCode);
  j["created_by"] = jsonOpt(createdBy);
  j["status_by"] = jsonOpt(statusBy);
  return j;
}

QString appointmentKindLabel(AppointmentKind kind, bool fa) {
  switch (kind) {
    case AppointmentKind::exam:
      return fa ? QStringLiteral("معاینه یا مشکل تازه") : QStringLiteral("Exam or new problem");
    case AppointmentKind::treatment: return fa ? QStringLiteral("جلسهٔ درمان") : QStringLiteral("Treatment session");
    case AppointmentKind::postOp: return fa ? QStringLiteral("کنترل پس از درمان") : QStringLiteral("Post-op check");
    case AppointmentKind::recall:
      return fa ? QStringLiteral("معاینهٔ دوره\u200cای") : QStringLiteral("Check-up or recall");
    case AppointmentKind::emergency: return fa ? QStringLiteral("اورژانس") : QStringLiteral("Emergency");
    case AppointmentKind::other: return fa ? QStringLiteral("سایر") : QStringLiteral("Other");
  }
  return {};
}

QString AppointmentType::name(bool fa) const { return pickName(fa, nameEn, nameFa); }

AppointmentType AppointmentType::fromJson(const Json& row) {
  AppointmentType t;
  t.id = jsonString(row, "id");
  t.code = jsonString(row, "code");
  t.kind = fromCode<AppointmentKind>(jsonOptString(row, "kind"));
  t.nameEn = jsonString(row, "name_en");
  t.nameFa = jsonString(row, "name_fa");
  t.color = quint32(jsonInt(row, "color", t.color));
  t.defaultMinutes = int(jsonInt(row, "default_minutes", t.defaultMinutes));
  t.suggestInterview = jsonFlag(row, "suggest_interview");
  t.builtIn = jsonFlag(row, "built_in");
  t.active = jsonFlag(row, "active", true);
  t.sortOrder = int(jsonInt(row, "sort_order"));
  t.createdAt = jsonOptInstant(row, "created_at");
  t.updatedAt = jsonOptInstant(row, "updated_at");
  return t;
}

Json AppointmentType::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["code"] = code;
  j["kind"] = qiv::code(kind);
  j["name_en"] = nameEn;
  j["name_fa"] = nameFa;
  j["color"] = qint64(color);
  j["default_minutes"] = defaultMinutes;
  j["suggest_interview"] = suggestInterview;
  j["built_in"] = builtIn;
  j["active"] = active;
  j["sort_order"] = sortOrder;
  j["created_at"] = jsonInstant(createdAt);
  j["updated_at"] = jsonInstant(updatedAt);
  return j;
}

AppointmentRequest AppointmentRequest::fromJson(const Json& row) {
  AppointmentRequest r;
  r.id = jsonString(row, "id");
  r.patientId = jsonString(row, "patient_id");
  r.reason = jsonString(row, "reason");
  r.preferredDate = jsonOptInstant(row, "preferred_date");
  r.preferredWindow = jsonString(row, "preferred_window", r.preferredWindow);
  r.priority = jsonString(row, "priority", r.priority);
  r.notes = jsonString(row, "notes");
  r.status = jsonString(row, "status", r.status);
  r.source = jsonString(row, "source", r.source);
  r.contactName = jsonString(row, "contact_name");
  r.contactInfo = jsonString(row, "contact_info");
  r.createdAt = jsonInstantOr(row, "created_at");
  return r;
}

Json AppointmentRequest::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["reason"] = reason;
  j["preferred_date"] = jsonInstant(preferredDate);
  j["preferred_window"] = preferredWindow;
  j["priority"] = priority;
  j["notes"] = notes;
  j["status"] = status;
  j["source"] = source;
  j["contact_name"] = contactName;
  j["contact_info"] = contactInfo;
  j["created_at"] = jsonInstant(createdAt);
  return j;
}

}  // namespace qiv
