#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>
#include <span>
#include <string_view>

namespace qiv {

enum class AlertKind {
  lowStock,
  appointmentCancelled,
  urgentRequest,
  labCaseLate,
  unconfirmedTomorrow,
  medicalAlertToday,
  overdueBalance,
  interviewUrgent,
  interviewProblem,
  orphanedRxDrafts,
  followUpsOverdue,
  followUpProblem,
  supportReply,
  doubleBooked,
};

// In rank order: sorting puts urgent first.
enum class AlertSeverity { info, attention, urgent };

template <>
struct EnumCodes<AlertKind> {
  using E = AlertKind;
  static constexpr std::string_view type = "AlertKind";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(lowStock, "low_stock"),
      QIV_CODE(appointmentCancelled, "appointment_cancelled"),
      QIV_CODE(urgentRequest, "urgent_request"),
      QIV_CODE(labCaseLate, "lab_case_late"),
      QIV_CODE(unconfirmedTomorrow, "unconfirmed_tomorrow"),
      QIV_CODE(medicalAlertToday, "medical_alert_today"),
      QIV_CODE(overdueBalance, "overdue_balance"),
      QIV_CODE(interviewUrgent, "interview_urgent"),
      QIV_CODE(interviewProblem, "interview_problem"),
      QIV_CODE(orphanedRxDrafts, "orphaned_rx_drafts"),
      QIV_CODE(followUpsOverdue, "follow_ups_overdue"),
      QIV_CODE(followUpProblem, "follow_up_problem"),
      QIV_CODE(supportReply, "support_reply"),
      QIV_CODE(doubleBooked, "double_booked"),
  };
};

template <>
struct EnumCodes<AlertSeverity> {
  using E = AlertSeverity;
  static constexpr std::string_view type = "AlertSeverity";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(info, "info"), QIV_CODE(attention, "attention"),
                                             QIV_CODE(urgent, "urgent")};
  static constexpr E fallback = E::info;
};

// One catalog entry: everything about a kind that is not text.
struct AlertSpec {
  AlertKind kind;
  std::string_view code;
  AlertSeverity severity;
  std::string_view surface;        // surface id the alert opens
  bool personal;                   // about one patient or one support conversation
  bool notifiable;                 // may be announced as a desktop notification
  std::string_view slotArg;        // args key whose time goes to the "slot" query; empty for none
  std::string_view entityParam;    // query parameter carrying the entity id; empty for none
  bool entityInPath;               // ":id" takes the entity id instead of the patient id
  std::string_view fallbackRoute;  // route when ":id" would stay empty; empty for "/patients"
  // A surface whose members are told of the alert (what to do, who, when)
  // though they may not open its own surface; empty for none.
  std::string_view toldOn;

  QString codeText() const { return QString::fromLatin1(code.data(), qsizetype(code.size())); }
};

struct AlertCatalog {
  // Every kind in enumeration order.
  static std::span<const AlertSpec> entries();
  static const AlertSpec& of(AlertKind kind);
  // Exact, case-sensitive match of the stored code.
  static const AlertSpec* byCode(QStringView code);
  static std::optional<AlertKind> kindOf(QStringView code);
  // The in-app route an alert opens. The id put into the path is
  // percent-encoded: a synced id holding "/", "?" or "#" must not retarget
  // the route.
  static QString routeOf(AlertKind kind, const Json& args, const std::optional<QString>& entityId,
                         const std::optional<QString>& patientId);
  // The route of an alert for a member who is only told of it: its told-on
  // surface's page.
  static QString toldRouteOf(AlertKind kind);
};

}  // namespace qiv
