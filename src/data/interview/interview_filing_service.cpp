#include "data/interview/interview_filing_service.h"

#include "data/access/permissions.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/offline_interview_repository.h"
#include "data/local/database.h"
#include "data/local/tables/interview_items_table.h"
#include "data/session/clinic_session.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/prescriptions/rx_patient_safety.h"

#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <map>
#include <set>

namespace qiv {
namespace {

// What a filing writes is named by what it files: two devices filing the
// same confirmed rows over the same chart (each before it saw the other's
// filing) write the same form version and the same alerts, which the sync
// then holds once, instead of filing the report twice.
QString filingId(const QString& key) {
  static const QUuid kNamespace(QStringLiteral("5d0f8e2c-3b71-4c9a-a6e4-91c27b4d8f10"));
  return QUuid::createUuidV5(kNamespace, (QStringLiteral("interview-filing/") + key).toUtf8())
      .toString(QUuid::WithoutBraces);
}

// The chart the rows are filed over and each fileable row as it reads now.
QString formKey(const std::optional<IntakeForm>& latest, const std::vector<InterviewItem>& items) {
  QStringList rows;
  for (const InterviewItem& item : FilingRules::fileableItems(items))
    rows << item.id + u'=' + FilingRules::fingerprint(item);
  rows.sort();
  return QStringLiteral("form/") + (latest ? latest->id : QStringLiteral("none")) + u'/' + rows.join(u'|');
}

QString alertKey(const QString& patientId, const std::set<QString>& interviewIds, const QString& label) {
  return QStringLiteral("alert/") + patientId + u'/' +
         QStringList(interviewIds.begin(), interviewIds.end()).join(u',') + u'/' + label.trimmed().toLower();
}

const QString kCompleted = QStringLiteral("completed");

// The form a filing starts from: the session's draft while it is still the
// patient's newest version, else the chart's latest. A draft another
// session's version came after is not written again: the newer version, once
// completed, would stand for the chart without what this session filed
// since. The session's next filing is a new version over the chart as it
// is, the other session's filings included.
std::optional<IntakeForm> filingBase(Connection& c, const QString& patientId, const std::optional<QString>& session) {
  const QList<IntakeForm> live = OfflineIntakeFormRepository::liveForms(c, patientId);
  if (session) {
    const auto own = std::find_if(live.begin(), live.end(), [&](const IntakeForm& f) { return f.id == *session; });
    const bool counted = own != live.end() && own->status != kCompleted &&
                         std::none_of(live.begin(), live.end(), [&](const IntakeForm& f) {
                           return f.id != own->id && !own->createdAt.isAfter(f.createdAt);
                         });
    if (counted) return *own;
  }
  return intakeForSafety(live);
}

bool confirmedFact(const InterviewItem& row) {
  return row.kind == InterviewItemKind::fact && !row.tombstone &&
         (row.status == ItemStatus::confirmed || row.status == ItemStatus::corrected);
}

bool sameChartAnswers(const IntakeForm& a, const IntakeForm& b) {
  return a.chiefComplaint == b.chiefComplaint && a.conditions == b.conditions && a.medications == b.medications &&
         a.allergies == b.allergies && a.isSmoker == b.isSmoker && a.isPregnant == b.isPregnant;
}

// The rows `reviewer` confirmed whose filed mark names a completed version of
// `live` that does not hold what they file. A draft is left out: it is still
// its session's to write, and a member may have edited it since. Another
// member's row is hers to file again, on her desk, which was told of the
// refusal: two desks filing one answer again would make two versions.
//
// A version this desk's session completed, standing as it completed it, is
// what the dentist confirmed: an answer it lacks was taken out of the draft
// (an intake editor's save) before the confirmation, not refused, and is not
// filed again.
std::vector<QString> unheldRows(const QList<IntakeForm>& live, const std::vector<InterviewItem>& rows,
                                const FilingWords& words, const std::optional<QString>& reviewer,
                                const std::map<QString, IntakeForm>& confirmedHere) {
  const QString place = QStringLiteral("intake_form:");
  std::vector<QString> out;
  for (const InterviewItem& row : rows) {
    if (!confirmedFact(row) || row.supersededBy || !row.filedTo || !row.filedTo->startsWith(place) || !reviewer ||
        row.reviewedBy != reviewer)
      continue;
    const bool followed = std::any_of(rows.begin(), rows.end(), [&](const InterviewItem& later) {
      return later.id != row.id && later.attr == row.attr && confirmedFact(later) &&
             later.recordedAt.isAfter(row.recordedAt);
    });
    if (followed) continue;
    const QString formId = row.filedTo->mid(place.size());
    const auto version = std::find_if(live.begin(), live.end(), [&](const IntakeForm& f) { return f.id == formId; });
    if (version == live.end() || version->status != kCompleted || FilingRules::holds(*version, row, words)) continue;
    const auto confirmed = confirmedHere.find(formId);
    if (confirmed != confirmedHere.end() && sameChartAnswers(confirmed->second, *version)) continue;
    out.push_back(row.id);
  }
  return out;
}

// A new version as it stood before its answers: the chart it is made over.
// It goes up naming only the answers it changes, each with that chart's
// value as its base. Another desk that made the same version (the same
// first filing over the same chart) and filed into it since keeps what it
// filed: the server lands this copy only where it matches or changes
// nothing of theirs.
IntakeForm madeOver(const IntakeForm& form, const std::optional<IntakeForm>& before) {
  IntakeForm base = form;
  const IntakeForm chart = before.value_or(IntakeForm{});
  base.chiefComplaint = chart.chiefComplaint;
  base.conditions = chart.conditions;
  base.conditionsUnreadable = chart.conditionsUnreadable;
  base.medications = chart.medications;
  base.allergies = chart.allergies;
  base.isSmoker = chart.isSmoker;
  base.isPregnant = chart.isPregnant;
  base.notes = chart.notes;
  return base;
}

std::optional<QString> idOf(const std::optional<IntakeForm>& form) {
  return form ? std::optional(form->id) : std::nullopt;
}

}  // namespace

FilingChangedException::FilingChangedException()
    : AppException(QStringLiteral("The chart or the answers changed since the filing was planned.")) {}

InterviewFilingService::InterviewFilingService(Stores stores) : s_(std::move(stores)) {}

QCoro::Task<FilingPlan> InterviewFilingService::preview(std::vector<InterviewItem> items, QString patientId,
                                                        FilingWords words, std::optional<QString> session) {
  const std::optional<IntakeForm> base =
      co_await s_.db.run([&](Connection& c) { return filingBase(c, patientId, session); });
  QList<QString> labels;
  for (const PatientAlert& alert : co_await s_.alerts.getAlertsForPatient(patientId)) labels.append(alert.label);
  // Only a draft continues: the session's version completed on another desk
  // is the chart a new version is made over.
  const bool continues = base && session && base->id == *session && base->status != kCompleted;
  const QString formId = continues ? *session : filingId(formKey(base, items));
  FilingPlan plan = FilingRules::planFiling(labels, items, base, formId, s_.now(), patientId, words);
  // The session's version until the session ends.
  if (plan.form) plan.form->status = QStringLiteral("draft");
  co_return plan;
}

QCoro::Task<> InterviewFilingService::apply(QString patientId, FilingPlan plan, std::optional<QString> session) {
  const WriteCheck check = s_.permissions.writeCheck();
  const std::optional<IntakeForm> latest = co_await s_.db.run([&](Connection& c) {
    check.require(c, Capability::clinicalChartWrite, patientId);
    return filingBase(c, patientId, session);
  });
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
  std::vector<StagedUpsert> staged;
  for (const QString& label : plan.newAlerts)
    staged.push_back(
        OfflinePatientAlertRepository::stagedSave(PatientAlert{filingId(alertKey(patientId, plan.interviewIds, label)),
                                                               patientId, label, QStringLiteral("critical"), at},
                                                  s_.session.clinicId, check));
  // The session's draft filed again goes up over the draft as the plan read
  // it: another desk's session that made the same version (the same first
  // filing, before either saw the other's) may have filed into it since.
  const std::optional<IntakeForm> rewritten =
      plan.form && plan.before && plan.before->id == plan.form->id ? plan.before : std::nullopt;
  if (plan.form)
    staged.push_back(OfflineIntakeFormRepository::stagedSave(
        *plan.form, s_.session, check, false, rewritten ? rewritten : madeOver(*plan.form, plan.before)));
  std::vector<QString> formRows(plan.formRowIds.begin(), plan.formRowIds.end());
  std::vector<QString> alertOnly;
  for (const QString& id : plan.alertRowIds)
    if (!plan.formRowIds.contains(id)) alertOnly.push_back(id);
  const std::optional<QString> formPlace =
      plan.form ? std::optional(QStringLiteral("intake_form:") + plan.form->id) : std::nullopt;
  std::vector<StagedUpsert> marks = co_await s_.db.run([&](Connection& c) {
    std::vector<StagedUpsert> out;
    if (formPlace) out = OfflineInterviewRepository::stagedFiled(c, formRows, formPlace, at);
    for (StagedUpsert& mark :
         OfflineInterviewRepository::stagedFiled(c, alertOnly, QStringLiteral("patient_alert"), at))
      out.push_back(std::move(mark));
    return out;
  });
  for (StagedUpsert& mark : marks) staged.push_back(std::move(mark));
  if (staged.empty()) co_return;

  std::vector<QueuedUpsert> queued;
  std::vector<LocalWrite> writes;
  for (StagedUpsert& part : staged) {
    queued.push_back(std::move(part.queued));
    writes.push_back(std::move(part.write));
  }
  const QString table = queued.front().remoteTable;
  const std::optional<QString> before = idOf(plan.before);
  co_await s_.sync.enqueueUpserts(table, std::move(queued),
                                  [writes, check, patientId, before, session, rewritten](Connection& c) {
                                    // Checked again where it commits: a form pulled since the check above
                                    // makes the plan stale, and nothing of it is written; so does the
                                    // session's draft pulled as another desk filed into it.
                                    check.require(c, Capability::clinicalChartWrite, patientId);
                                    const std::optional<IntakeForm> base = filingBase(c, patientId, session);
                                    if (idOf(base) != before || (rewritten && base != rewritten))
                                      throw FilingChangedException();
                                    for (const LocalWrite& write : writes) write(c);
                                  });
  if (plan.form) filedHere_.insert(plan.form->id);
}

QCoro::Task<> InterviewFilingService::endSession(QString patientId, QString formId) {
  const WriteCheck check = s_.permissions.writeCheck();
  const std::optional<IntakeForm> draft = co_await s_.intakeForms.getFormById(formId);
  if (!draft || draft->patientId != patientId || draft->status == kCompleted) co_return;
  IntakeForm done = *draft;
  done.status = kCompleted;
  StagedUpsert save = OfflineIntakeFormRepository::stagedSave(done, s_.session, check, false, *draft);
  std::vector<QueuedUpsert> queued;
  queued.push_back(std::move(save.queued));
  co_await s_.sync.enqueueUpserts(
      QString::fromLatin1(IntakeFormRepository::kRemoteTable), std::move(queued),
      [write = std::move(save.write), draft = *draft](Connection& c) {
        // Completed as it was read: a draft changed since (an editor's save,
        // a pull) is left as it now stands, for its next session to end.
        const QList<IntakeForm> live = OfflineIntakeFormRepository::liveForms(c, draft.patientId);
        const bool same = std::any_of(live.begin(), live.end(), [&](const IntakeForm& f) { return f == draft; });
        if (!same) throw FilingChangedException();
        write(c);
      });
  confirmedHere_[formId] = std::move(done);
}

QCoro::Task<std::vector<QString>> InterviewFilingService::unfileUnheld(QString patientId,
                                                                       std::vector<InterviewItem> rows,
                                                                       FilingWords words) {
  const WriteCheck check = s_.permissions.writeCheck();
  const DateTime at = s_.now();
  const std::optional<QString> reviewer = s_.session.userId;
  const std::map<QString, IntakeForm> confirmed = confirmedHere_;
  auto [ids, marks] = co_await s_.db.run([&](Connection& c) {
    check.require(c, Capability::clinicalChartWrite, patientId);
    std::vector<QString> unheld =
        unheldRows(OfflineIntakeFormRepository::liveForms(c, patientId), rows, words, reviewer, confirmed);
    std::vector<StagedUpsert> staged = OfflineInterviewRepository::stagedFiled(c, unheld, std::nullopt, at);
    return std::pair(std::move(unheld), std::move(staged));
  });
  if (ids.empty()) co_return ids;
  std::vector<QueuedUpsert> queued;
  std::vector<LocalWrite> writes;
  for (StagedUpsert& mark : marks) {
    queued.push_back(std::move(mark.queued));
    writes.push_back(std::move(mark.write));
  }
  const QString table = queued.front().remoteTable;
  co_await s_.sync.enqueueUpserts(
      table, std::move(queued), [writes, ids, rows, words, patientId, check, reviewer, confirmed](Connection& c) {
        // Unmarked only while the marks and the chart still say so: a filing
        // that marked the rows since, or a pulled version that holds them, stands.
        check.require(c, Capability::clinicalChartWrite, patientId);
        for (const InterviewItem& row : rows)
          if (std::find(ids.begin(), ids.end(), row.id) != ids.end()) {
            const auto stored = c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {row.id});
            if (!stored || stored->filedTo != row.filedTo) throw FilingChangedException();
          }
        if (unheldRows(OfflineIntakeFormRepository::liveForms(c, patientId), rows, words, reviewer, confirmed) != ids)
          throw FilingChangedException();
        for (const LocalWrite& write : writes) write(c);
      });
  co_return ids;
}

std::unique_ptr<ValueWatch<QList<IntakeForm>>> InterviewFilingService::watchVersions(QString patientId) {
  return s_.intakeForms.watchFormsForPatient(std::move(patientId));
}

QCoro::Task<> InterviewFilingService::endEarlierSessions(QString patientId, std::vector<InterviewItem> rows,
                                                         std::optional<QString> session) {
  const QString place = QStringLiteral("intake_form:");
  std::set<QString> earlier;
  for (const InterviewItem& row : rows)
    if (row.filedTo && row.filedTo->startsWith(place) && row.filedTo->mid(place.size()) != session &&
        filedHere_.count(row.filedTo->mid(place.size())))
      earlier.insert(row.filedTo->mid(place.size()));
  for (const QString& formId : earlier) co_await endSession(patientId, formId);
}

}  // namespace qiv
