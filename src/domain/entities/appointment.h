#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/entities/patient.h"

#include <QString>
#include <optional>

namespace qiv {

// One booked visit of one patient in one chair (`appointments`).
struct Appointment {
  QString id;
  QString patientId;
  DateTime startTime;
  DateTime endTime;
  QString operatoryId;  // the chair's name as listed in the clinic's chairs
  std::optional<QString> notes;
  QString status = QStringLiteral("Scheduled");  // the older display word
  QString visitStatus = QStringLiteral("scheduled");
  QString confirmationStatus = QStringLiteral("unconfirmed");
  std::optional<DateTime> arrivedAt;
  DateTime createdAt;
  std::optional<QString> providerId;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  std::optional<QString> seriesId;
  std::optional<QString> typeCode;
  std::optional<QString> createdBy;
  std::optional<QString> statusBy;
  // The visits of its chair it was booked over on purpose ("Book anyway"), as
  // a JSON list of their ids: a clash the member was asked about is no
  // double booking to flag.
  std::optional<QString> clashesAccepted;
  std::optional<Patient> patient;  // joined for display, never stored

  // The same visit at a new time; everything else, the joined patient
  // included, is kept.
  Appointment moved(const DateTime& start, const DateTime& end) const {
    Appointment copy = *this;
    copy.startTime = start;
    copy.endTime = end;
    return copy;
  }
  // The stored codes as rules read them.
  QString visitStatusKey() const;
  QString confirmationKey() const;

  static Appointment fromJson(const Json& row);
  Json toJson() const;  // without the joined patient

  friend bool operator==(const Appointment&, const Appointment&) = default;
};

enum class AppointmentKind { exam, treatment, postOp, recall, emergency, other };

template <>
struct EnumCodes<AppointmentKind> {
  using E = AppointmentKind;
  static constexpr std::string_view type = "AppointmentKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(exam, "exam"),           QIV_CODE(treatment, "treatment"),
                                             QIV_CODE(postOp, "postOp"),       QIV_CODE(recall, "recall"),
                                             QIV_CODE(emergency, "emergency"), QIV_CODE(other, "other")};
  static constexpr E fallback = E::other;
};

QString appointmentKindLabel(AppointmentKind kind, bool fa);

// One of the clinic's visit types (`appointment_types`).
struct AppointmentType {
  QString id;
  QString code;
  AppointmentKind kind = AppointmentKind::other;
  QString nameEn;
  QString nameFa;
  quint32 color = 0xFF6B7280u;  // 0xAARRGGBB
  int defaultMinutes = 30;
  bool suggestInterview = false;
  bool builtIn = false;
  bool active = true;
  int sortOrder = 0;
  std::optional<DateTime> createdAt;  // absent on the built-in catalog entries
  std::optional<DateTime> updatedAt;

  // The chosen language's name unless blank, else the other one as stored.
  QString name(bool fa) const;
  static QString builtInId(const QString& code) { return QStringLiteral("builtin:") + code; }
  // The id under which a clinic stores its own edit of a built-in type.
  static QString overrideId(const QString& clinicId, const QString& code) {
    return clinicId + QStringLiteral(":builtin:") + code;
  }
  bool isUnmodifiedBuiltIn() const { return id == builtInId(code); }

  static AppointmentType fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const AppointmentType&, const AppointmentType&) = default;
};

// A wish for a visit: on the waiting list, or from the public booking page.
struct AppointmentRequest {
  QString id;
  QString patientId;  // empty while a public request is not matched to a patient
  QString reason;
  std::optional<DateTime> preferredDate;
  QString preferredWindow = QStringLiteral("any");  // "any", "morning", "afternoon" or "evening"
  QString priority = QStringLiteral("normal");      // "normal" or "urgent"
  QString notes;
  QString status = QStringLiteral("waiting");
  QString source = QStringLiteral("staff");  // "staff" or "public"
  QString contactName;
  QString contactInfo;
  DateTime createdAt;
  std::optional<Patient> patient;  // joined for display, never stored

  bool isUrgent() const { return priority == u"urgent"; }
  bool isWaiting() const { return status == u"waiting"; }
  bool isPublic() const { return source == u"public"; }

  static AppointmentRequest fromJson(const Json& row);
  Json toJson() const;  // without the joined patient

  friend bool operator==(const AppointmentRequest&, const AppointmentRequest&) = default;
};

}  // namespace qiv
