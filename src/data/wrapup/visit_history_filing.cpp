/*
 * Turns the history rows of a visit being signed into confirmed interview facts, has FilingRules
 * plan them against the patient's latest intake form and present alert labels, then saves the
 * planned alerts and, last, the form.
 */
#include "data/wrapup/visit_history_filing.h"

#include "domain/alerts/patient_alert_repository.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_records.h"
#include "domain/wrapup/wrapup_ids.h"

namespace qiv {

namespace {

// A history row as the dentist's confirmed fact of this visit.
InterviewItem factOf(const ClinicalEntry& row, const VisitRecord& record, const DateTime& now) {
  InterviewItem item;
  item.id = row.id;
  // The visit record stands in for the interview here, so the planner can take these rows as it
  // takes interview facts.
  item.interviewId = record.id;
  item.patientId = record.patientId;
  item.kind = InterviewItemKind::fact;
  item.attr = row.attr;
  item.attrKind = AttrKind::state;
  item.text = row.text;
  // Only the exact text "absent" makes a negative fact; an empty or other polarity counts as
  // present.
  item.polarity = row.polarity == u"absent" ? Polarity::absent : Polarity::present;
  item.weight = 1;
  item.source = ItemSource::dentist;
  item.status = ItemStatus::confirmed;
  item.recordedAt = now;
  item.createdAt = now;
  item.updatedAt = now;
  return item;
}

}  // namespace

HistoryFiling visitHistoryFiling(IntakeFormRepository& forms, PatientAlertRepository& alerts,
                                 std::function<FilingWords(bool fa, const VisitRecord& record)> words) {
  // Both repositories are held by reference and must outlive the returned function, which itself
  // must live until its task ends, since the coroutine reads the captures after each suspension.
  return [&forms, &alerts, words = std::move(words)](VisitRecord record, QList<ClinicalEntry> rows, DateTime now,
                                                     bool fa) -> QCoro::Task<> {
    const QString intakeId = runItemId(record.id, QStringLiteral("intake"));
    const std::optional<IntakeForm> latest = co_await forms.getLatestForPatient(record.patientId);
    std::vector<InterviewItem> facts;
    facts.reserve(rows.size());
    for (const ClinicalEntry& row : rows) facts.push_back(factOf(row, record, now));
    QList<QString> labels;
    for (const PatientAlert& alert : co_await alerts.getAlertsForPatient(record.patientId)) labels.append(alert.label);
    const FilingPlan plan =
        FilingRules::planFiling(labels, facts, latest, intakeId, now, record.patientId, words(fa, record));
    // The id uses the trimmed, lower-case label, so " Latex" and "latex" both end in "alert/latex"
    // for one record, while the label is stored as planned. A save that throws ends the filing
    // before the form is reached.
    for (const QString& label : plan.newAlerts)
      co_await alerts.saveAlert(PatientAlert{runItemId(record.id, QStringLiteral("alert/") + label.trimmed().toLower()),
                                             record.patientId, label, QStringLiteral("critical"), now});
    // The same record never files into the intake form twice.
    if (plan.form && !(latest && latest->id == intakeId)) co_await forms.saveForm(*plan.form);
  };
}

}  // namespace qiv
