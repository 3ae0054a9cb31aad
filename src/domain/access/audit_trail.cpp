/*
 * Sorts table names into the groups of the kind filter and finds the group of a given table by
 * searching those same lists. Because both directions read one set of lists, moving a name from
 * one list to another changes both answers together. `clinic` has no list of its own and is what
 * remains when the other searches fail.
 */
#include "domain/access/audit_trail.h"

namespace qiv {

const QStringList& auditKindTables(AuditKind kind) {
  static const QStringList patients = {
      QStringLiteral("patients"),          QStringLiteral("families"),          QStringLiteral("patient_alerts"),
      QStringLiteral("patient_tags"),      QStringLiteral("patient_documents"), QStringLiteral("consents"),
      QStringLiteral("intake_forms"),      QStringLiteral("form_submissions"),  QStringLiteral("pending_intakes"),
      QStringLiteral("interviews"),        QStringLiteral("interview_items"),   QStringLiteral("interview_turns"),
      QStringLiteral("communication_log"), QStringLiteral("reminders"),
  };
  static const QStringList money = {
      QStringLiteral("ledger_entries"),    QStringLiteral("payment_requests"), QStringLiteral("insurance_claims"),
      QStringLiteral("claim_submissions"), QStringLiteral("payer_contracts"),  QStringLiteral("patient_coverages"),
      QStringLiteral("receipt_prints"),
  };
  static const QStringList schedule = {
      QStringLiteral("appointments"),      QStringLiteral("appointment_series"), QStringLiteral("appointment_requests"),
      QStringLiteral("appointment_types"), QStringLiteral("providers"),
  };
  static const QStringList clinical = {
      QStringLiteral("clinical_records"),    QStringLiteral("clinical_notes"),  QStringLiteral("perio_exams"),
      QStringLiteral("perio_measurements"),  QStringLiteral("treatment_plans"), QStringLiteral("treatment_plan_items"),
      QStringLiteral("treatment_materials"), QStringLiteral("prescriptions"),   QStringLiteral("rx_templates"),
      QStringLiteral("dot_phrase_macros"),   QStringLiteral("lab_cases"),       QStringLiteral("radiographs"),
      QStringLiteral("radiograph_mounts"),   QStringLiteral("pathology_cases"), QStringLiteral("etiology_cases"),
  };
  // Static like the others, because the function hands out a reference that must stay valid after
  // it returns.
  static const QStringList none;
  switch (kind) {
    case AuditKind::patients: return patients;
    case AuditKind::money: return money;
    case AuditKind::schedule: return schedule;
    case AuditKind::clinical: return clinical;
    // The empty list stands for "the rest", so a caller that filters by `clinic` has to leave out
    // the tables of the other kinds instead of looking for names in this list.
    case AuditKind::clinic: break;
  }
  return none;
}

AuditKind auditKindOf(const QString& table) {
  // The match is exact, and the first list that holds the name wins, so a table entered in two
  // lists would take the earlier kind. "perio_exams" is found under `clinical`; "inventory_items"
  // is in no list and falls to `clinic`.
  for (AuditKind kind : {AuditKind::patients, AuditKind::money, AuditKind::schedule, AuditKind::clinical})
    if (auditKindTables(kind).contains(table)) return kind;
  return AuditKind::clinic;
}

QString toString(const AuditCursor& cursor) {
  return QStringLiteral("AuditCursor(") + cursor.at.toIso8601String() + QStringLiteral(", ") + cursor.id + u')';
}

}  // namespace qiv
