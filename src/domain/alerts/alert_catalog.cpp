#include "domain/alerts/alert_catalog.h"

namespace qiv {

namespace {
using K = AlertKind;
using S = AlertSeverity;
constexpr AlertSpec kCatalog[] = {
    {K::lowStock, "low_stock", S::attention, "inventory", false, true, "", "item", false, ""},
    {K::appointmentCancelled, "appointment_cancelled", S::urgent, "waitlist", true, true, "startIso", "", false, ""},
    {K::urgentRequest, "urgent_request", S::urgent, "waitlist", true, true, "", "", false, ""},
    {K::labCaseLate, "lab_case_late", S::urgent, "lab.cases", true, true, "", "", false, ""},
    {K::unconfirmedTomorrow, "unconfirmed_tomorrow", S::attention, "confirmations", false, true, "", "", false, ""},
    {K::medicalAlertToday, "medical_alert_today", S::attention, "today", true, true, "", "", false, ""},
    {K::overdueBalance, "overdue_balance", S::attention, "patients.ledger", true, true, "", "", false, ""},
    {K::interviewUrgent, "interview_urgent", S::urgent, "board", true, true, "", "", false, ""},
    {K::interviewProblem, "interview_problem", S::attention, "board", true, true, "", "", false, ""},
    {K::orphanedRxDrafts, "orphaned_rx_drafts", S::attention, "prescriptions.orphaned", false, true, "", "", false, ""},
    {K::followUpsOverdue, "follow_ups_overdue", S::attention, "followUps", false, true, "", "", false, ""},
    {K::followUpProblem, "follow_up_problem", S::urgent, "patients.followUps", true, true, "", "", false, ""},
    {K::supportReply, "support_reply", S::info, "help.request", true, false, "", "", true, "/help"},
};
}  // namespace

std::span<const AlertSpec> AlertCatalog::entries() { return kCatalog; }

const AlertSpec& AlertCatalog::of(AlertKind kind) {
  for (const AlertSpec& spec : kCatalog)
    if (spec.kind == kind) return spec;
  return kCatalog[0];  // unreachable: every kind has an entry
}

const AlertSpec* AlertCatalog::byCode(QStringView code) {
  for (const AlertSpec& spec : kCatalog)
    if (code == QLatin1String(spec.code.data(), qsizetype(spec.code.size()))) return &spec;
  return nullptr;
}

std::optional<AlertKind> AlertCatalog::kindOf(QStringView code) {
  const AlertSpec* spec = byCode(code);
  return spec ? std::optional(spec->kind) : std::nullopt;
}

}  // namespace qiv
