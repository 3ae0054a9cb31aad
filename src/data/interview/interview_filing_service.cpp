#include "data/interview/interview_filing_service.h"

#include "data/access/permissions.h"
#include "data/local/database.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"

#include <QUuid>

namespace qiv {
namespace {
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
}  // namespace

FilingChangedException::FilingChangedException()
    : AppException(QStringLiteral("The chart or the answers changed since the filing was planned.")) {}

InterviewFilingService::InterviewFilingService(Stores stores) : s_(std::move(stores)) {}

QCoro::Task<FilingPlan> InterviewFilingService::preview(std::vector<InterviewItem> items, QString patientId,
                                                        FilingWords words) {
  const std::optional<IntakeForm> latest = co_await s_.intakeForms.getLatestForPatient(patientId);
  QList<QString> labels;
  for (const PatientAlert& alert : co_await s_.alerts.getAlertsForPatient(patientId)) labels.append(alert.label);
  co_return FilingRules::planFiling(labels, items, latest, newId(), s_.now(), patientId, words);
}

QCoro::Task<> InterviewFilingService::apply(QString patientId, FilingPlan plan) {
  const WriteCheck check = s_.permissions.writeCheck();
  co_await s_.db.run([&](Connection& c) { check.require(c, Capability::clinicalChartWrite, patientId); });
  const std::optional<IntakeForm> latest = co_await s_.intakeForms.getLatestForPatient(patientId);
  const auto idOf = [](const std::optional<IntakeForm>& form) { return form ? std::optional(form->id) : std::nullopt; };
  if (idOf(latest) != idOf(plan.before)) throw FilingChangedException();
  std::map<QString, QString> now;
  for (const QString& interviewId : plan.interviewIds)
    for (const InterviewItem& item : co_await s_.interviews.getItems(interviewId))
      now[item.id] = FilingRules::fingerprint(item);
  for (const auto& [id, print] : plan.fingerprints) {
    const auto current = now.find(id);
    if (current == now.end() || current->second != print) throw FilingChangedException();
  }

  const DateTime at = s_.now();
  for (const QString& label : plan.newAlerts)
    co_await s_.alerts.saveAlert(PatientAlert{newId(), patientId, label, QStringLiteral("critical"), at});
  if (plan.form) {
    co_await s_.intakeForms.saveForm(*plan.form);
    co_await s_.interviews.markFiled({plan.formRowIds.begin(), plan.formRowIds.end()},
                                     QStringLiteral("intake_form:") + plan.form->id);
  }
  std::vector<QString> alertOnly;
  for (const QString& id : plan.alertRowIds)
    if (!plan.formRowIds.contains(id)) alertOnly.push_back(id);
  if (!alertOnly.empty()) co_await s_.interviews.markFiled(alertOnly, QStringLiteral("patient_alert"));
}

}  // namespace qiv
