#include "data/wrapup/visit_wrapup_signer.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_clock.h"
#include "domain/access/access_refused.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/entities/consent.h"
#include "domain/entities/prescription.h"
#include "domain/entities/status_codes.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/patients/patient_identity.h"
#include "domain/plans/completion_charge.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "domain/wrapup/wrapup_rx_line.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace qiv {
namespace {

const QString kSignerTag = QStringLiteral("VisitWrapup");
// The code of a plan line that names its own treatment.
const QString kCustomProcedure = QStringLiteral("CUSTOM");

// The clinic's language, or the screen's where the clinic names none.
bool clinicLanguageFa(bool screenFa) {
  return languageChoiceFa(ClinicConfig::instance().defaultLocale).value_or(screenFa);
}

// The record's own clinical note of the visit.
ClinicalNote soapNoteOf(const VisitRecord& record, const SoapTexts& soap) {
  ClinicalNote note;
  note.id = soapNoteIdFor(record.id);
  note.patientId = record.patientId;
  note.date = record.occurredAt;
  note.subjective = soap.subjective;
  note.objective = soap.objective;
  note.assessment = soap.assessment;
  note.plan = soap.plan;
  return note;
}

// A clinic day `days` calendar days on: a day, not the wall time it was read
// at (where the device's midnight is skipped, that reads an hour on).
DateTime plusDays(const DateTime& day, int days) {
  const DateTime::Fields f = day.fields();
  const QDate on = QDate(f.year, f.month, f.day).addDays(days);
  return DateTime::local(on.year(), on.month(), on.day());
}

}  // namespace

struct VisitWrapupSigner::Signing {
  SignRequest request;
  VisitRecord record;
  DateTime now;
  QHash<QString, ClinicalEntry> kept;
  QList<ClinicalEntry> keptList;
  QList<ClinicalEntry> filing;
  SignOutcome outcome;
  // Read before the signing writes anything.
  std::optional<QString> signerProvider;
  // The signer's screen: what this desk tells her.
  bool fa() const { return request.fa; }
  // What the signing writes into the record and the chart, which every desk
  // reads: in the clinic's language, whatever the signer's screen, so that
  // the record reads as the clinic's and two desks word one fact alike.
  bool filingFa() const { return clinicLanguageFa(request.fa); }
  const ClinicalEntry* row(const std::optional<QString>& id) const {
    if (!id) return nullptr;
    const auto it = kept.constFind(*id);
    return it == kept.constEnd() ? nullptr : &*it;
  }
};

VisitWrapupSigner::VisitWrapupSigner(Stores stores) : stores_(std::move(stores)) {}

void VisitWrapupSigner::mustSign() const {
  if (!stores_.permissions.can(Capability::visitSign))
    throw AccessRefused(Capability::visitSign, AccessRefusal::notHeld);
}

QList<ClinicalEntry> VisitWrapupSigner::eventRows(const VisitRecord& record, const QList<VisitEvent>& events) {
  QList<ClinicalEntry> rows;
  for (qsizetype i = 0; i < events.size(); ++i) {
    const VisitEvent& event = events[i];
    ClinicalEntry row;
    row.id = runItemId(record.id, QStringLiteral("event/") + event.id);
    row.patientId = record.patientId;
    row.recordId = record.id;
    row.source = EntrySource::record;
    row.section = EntrySection::entry;
    row.kind = event.kind;
    row.subject = event.teeth.isEmpty() ? ClinicalSubject{.type = SubjectType::patient}
                                        : ClinicalSubject{.type = SubjectType::tooth, .teeth = event.teeth};
    row.text = event.label.isEmpty() ? event.text : event.label;
    row.progress = event.progress;
    row.links = {event.id};
    row.ord = 900 + int(i);
    row.status = QStringLiteral("confirmed");
    rows.append(row);
  }
  return rows;
}

QCoro::Task<QString> VisitWrapupSigner::addLine(Signing& s, const QString& code, std::optional<int> tooth,
                                                bool accepted, const ClinicalEntry* row, const QString& key) {
  const QString text = row ? row->text : QString();
  const QString lineId = signedLineId(s.record.id, key);
  const std::vector<TreatmentPlan> plans = co_await stores_.plans.getPlansForPatient(s.record.patientId);
  QStringList planIds;
  for (const TreatmentPlan& p : plans) planIds.append(p.id);
  const auto items = planIds.isEmpty() ? QHash<QString, std::vector<TreatmentPlanItem>>{}
                                       : co_await stores_.plans.getItemsForPlans(planIds);
  for (const auto& lines : items)
    for (const TreatmentPlanItem& line : lines)
      if (line.id == lineId) co_return lineId;  // an earlier signing added it

  std::optional<QString> planId = s.request.facts.planId;
  if (!planId) {
    for (const TreatmentPlan& p : plans)
      if (p.status != u"Completed") {
        planId = p.id;
        break;
      }
  }
  if (!planId) {
    TreatmentPlan plan;
    plan.id = runItemId(s.record.id, QStringLiteral("plan"));
    plan.patientId = s.record.patientId;
    plan.planDate = s.now;
    plan.status = accepted ? QStringLiteral("Accepted") : QStringLiteral("Proposed");
    plan.createdAt = s.now;
    co_await stores_.plans.savePlan(plan);
    planId = plan.id;
  }
  const std::vector<TreatmentPlanItem> lines = co_await stores_.plans.getItemsForPlan(*planId);
  int visit = 1;
  if (s.request.facts.visitNumber) {
    visit = *s.request.facts.visitNumber;
  } else if (!lines.empty()) {
    visit = std::max_element(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
              return a.visitNumber < b.visitNumber;
            })->visitNumber;
  }
  TreatmentPlanItem line;
  line.id = lineId;
  line.planId = *planId;
  line.toothNumber = tooth;
  line.procedureCode = code;
  line.description = s.request.catalog.displayName(code, s.filingFa(), text.trimmed());
  line.fee = row ? workRowFee(*row, code, s.request.catalog).value_or(Money())
                 : s.request.catalog.feeFor(code).value_or(Money());
  line.status = QStringLiteral("Planned");
  line.sequenceOrder = int(lines.size());
  line.acceptance = accepted ? QStringLiteral("Accepted") : QStringLiteral("Undecided");
  line.visitNumber = visit;
  co_await stores_.plans.savePlanItem(line);
  co_return lineId;
}

// The status, the charge and the stock take of a line in the plan store's
// one unit: a charge that cannot be posted leaves the line as it was, and a
// line completed before is never charged again.
QCoro::Task<> VisitWrapupSigner::complete(Signing& s, const QString& lineId, const ClinicalEntry* row) {
  const std::vector<TreatmentPlan> plans = co_await stores_.plans.getPlansForPatient(s.record.patientId);
  QStringList planIds;
  for (const TreatmentPlan& p : plans) planIds.append(p.id);
  if (planIds.isEmpty()) co_return;
  std::optional<TreatmentPlanItem> found;
  for (const auto& lines : co_await stores_.plans.getItemsForPlans(planIds))
    for (const TreatmentPlanItem& line : lines)
      if (line.id == lineId) found = line;
  if (!found || found->status == u"Completed") co_return;
  // The fee the dentist typed on the work is the line's, its plan's estimate
  // and its charge, set over the line's fee as the wrap-up showed it: one
  // another desk set since is refused and told, never written over.
  Money fee = found->fee;
  if (const std::optional<Money> typed = row ? typedWorkFee(*row) : std::nullopt; typed && *typed != fee) {
    co_await stores_.plans.updateItemFee(lineId, *typed, workFeeOver(*row));
    fee = *typed;
  }
  PlanLineCompletion completion;
  completion.lineId = lineId;
  completion.shownFee = fee;
  const DateTime now = s.now;
  const ProcedureCatalog catalog = s.request.catalog;
  // Production is the dentist's who did the work: the visit's, or for a
  // record between visits, or a visit booked with no dentist, its signer's.
  const std::optional<QString> provider = signedWorkProvider(s.request.record.kind == VisitRecordKind::between,
                                                             s.request.facts.providerId, s.signerProvider);
  completion.charge = [now, catalog, provider](const TreatmentPlanItem& fresh, const QString& patientId,
                                               const DateTime&) {
    return completionCharge(now, catalog, fresh, patientId, provider);
  };
  co_await stores_.plans.completeItem(completion);
}

QCoro::Task<bool> VisitWrapupSigner::perform(Signing& s, const SyncItem& item) {
  const auto needLine = [&item]() -> QString {
    if (!item.planLineId) throw AppException(QStringLiteral("sync item without its plan line"));
    return *item.planLineId;
  };
  const ClinicalEntry* row = s.row(item.rowId);
  switch (item.op) {
    case SyncOp::complete: co_await complete(s, needLine(), row); break;
    case SyncOp::start: co_await stores_.plans.updateItemStatus(needLine(), QStringLiteral("In-Progress")); break;
    case SyncOp::revert: co_await stores_.plans.updateItemStatus(needLine(), QStringLiteral("Planned")); break;
    case SyncOp::cancel: co_await stores_.plans.deletePlanItem(needLine()); break;
    case SyncOp::accept: co_await stores_.plans.updateItemAcceptance(needLine(), QStringLiteral("Accepted")); break;
    case SyncOp::decline: co_await stores_.plans.updateItemAcceptance(needLine(), QStringLiteral("Declined")); break;
    case SyncOp::addCompleted:
    case SyncOp::addStarted: {
      if (!item.code || item.code->isEmpty() || !item.rowId)
        throw AppException(QStringLiteral("sync item without its procedure"));
      const QString lineId = co_await addLine(s, *item.code, item.tooth, true, row, *item.rowId);
      if (item.op == SyncOp::addCompleted) {
        co_await complete(s, lineId, nullptr);
      } else {
        co_await stores_.plans.updateItemStatus(lineId, QStringLiteral("In-Progress"));
      }
      break;
    }
    // The rows below carry ids of the record and the row they stand for: one
    // that an earlier signing of the record wrote is never written over.
    // As that signing left it, there is nothing to do; changed since (moved,
    // edited, signed), it is the clinic's and stays as it is.
    case SyncOp::chart: {
      if (!item.tooth || !item.chartCode || !item.rowId)
        throw AppException(QStringLiteral("chart item without its tooth"));
      ClinicalRecord finding;
      finding.id = signedFindingId(s.record.id, *item.rowId, *item.tooth);
      finding.patientId = s.record.patientId;
      finding.toothNumber = *item.tooth;
      finding.surfaceId = QStringLiteral("WHOLE");
      finding.conditionCode = *item.chartCode;
      finding.status = QStringLiteral("EXISTING");
      finding.dateRecorded = s.now;
      if (row) finding.notes = row->text;
      for (const ClinicalRecord& earlier : co_await stores_.chart.getRecordsForPatient(s.record.patientId)) {
        if (earlier.id != finding.id) continue;
        const bool same = earlier.toothNumber == finding.toothNumber && earlier.surfaceId == finding.surfaceId &&
                          earlier.conditionCode == finding.conditionCode && earlier.status == finding.status &&
                          earlier.notes == finding.notes;
        co_return same;
      }
      co_await stores_.chart.saveRecord(finding);
      break;
    }
    case SyncOp::rxDraft: {
      if (!row) break;
      // Each part of the line in its own field, as the prescription page
      // writes it: the row's text whole is no medicine's name.
      const RxTypedLine line = wrapupRxLine(*row);
      Prescription rx;
      rx.id = signedRxId(s.record.id, row->id);
      rx.patientId = s.record.patientId;
      rx.date = s.now;
      rx.medicationsJson =
          wrapupRxDraftMedications(s.request.facts, *row, s.record.answers, s.request.signerId.value_or(QString()));
      if (!line.instructions.isEmpty()) rx.notes = line.instructions;
      rx.doctorName = s.request.doctorName;
      rx.imagesJson = QStringLiteral("[]");
      rx.status = QStringLiteral("draft");
      if (const std::optional<Prescription> earlier = co_await stores_.prescriptions.getPrescriptionById(rx.id)) {
        const bool same = earlier->status == rx.status && earlier->medicationsJson == rx.medicationsJson &&
                          earlier->notes == rx.notes;
        co_return same;
      }
      co_await stores_.prescriptions.savePrescription(rx);
      break;
    }
    case SyncOp::consent: {
      Consent consent;
      consent.id = signedConsentId(s.record.id);
      consent.patientId = s.record.patientId;
      consent.type = ConsentType::treatment;
      consent.title = pick(s.filingFa(), "Treatment consent", "رضایت درمان");
      consent.body = pick(
          s.filingFa(),
          "I consent to the proposed dental treatment. The risks, benefits and alternatives have been explained to "
          "me and I have had the opportunity to ask questions.",
          "اینجانب با انجام درمان‌های دندان‌پزشکی پیشنهادشده موافقت می‌کنم. خطرات، مزایا و گزینه‌های جایگزین برایم "
          "توضیح داده شده و فرصت پرسش داشته‌ام.");
      consent.status = QStringLiteral("draft");
      consent.createdAt = s.now;
      for (const Consent& earlier : co_await stores_.consents.getConsentsForPatient(s.record.patientId)) {
        if (earlier.id != consent.id) continue;
        const bool same = earlier.status == consent.status && earlier.body == consent.body;
        co_return same;
      }
      co_await stores_.consents.saveConsent(consent, std::nullopt);
      break;
    }
    case SyncOp::labCase: {
      if (!row) break;
      LabCase lab;
      lab.id = signedLabCaseId(s.record.id, row->id);
      lab.patientId = s.record.patientId;
      lab.labName = row->attrValue(u"lab_item");
      // The lab's dates are clinic days.
      lab.sentDate = ClinicClock::today(s.now);
      lab.expectedReturnDate = plusDays(lab.sentDate, 7);
      lab.status = QStringLiteral("Sent");
      lab.notes = row->text;
      lab.createdAt = s.now;
      for (const LabCase& earlier : co_await stores_.labs.getLabCasesForPatient(s.record.patientId)) {
        if (earlier.id != lab.id) continue;
        const bool same = earlier.status == lab.status && earlier.labName == lab.labName && earlier.notes == lab.notes;
        co_return same;
      }
      co_await stores_.labs.saveLabCase(lab);
      break;
    }
    case SyncOp::filing:
    case SyncOp::problem: break;
  }
  co_return true;
}

QCoro::Task<> VisitWrapupSigner::followUps(Signing& s) {
  QList<const ClinicalEntry*> rows;
  for (const ClinicalEntry& e : s.keptList)
    if (e.section == EntrySection::followUps && e.kind != u"recall") rows.append(&e);
  if (rows.isEmpty()) co_return;
  if (!stores_.followUps) {
    for (const ClinicalEntry* e : rows) s.outcome.skipped.append(e->text);
    co_return;
  }
  QSet<QString> ids;
  for (const ClinicalEntry* e : rows) ids.insert(runItemId(s.record.id, QStringLiteral("followup/") + e->id));
  // The patient's follow-ups, and those an earlier signing made whatever
  // became of them: one taken off since is not made again.
  QList<FollowUp> known;
  try {
    known = co_await stores_.followUps->forPatient(s.record.patientId);
    known.append(co_await stores_.followUps->getForEngine(ids, {}));
  } catch (const std::exception& e) {
    AppLogger::failure(kSignerTag, QStringLiteral("follow-ups not read before signing"), e);
  }
  const DateTime visitDay = ClinicClock::today(s.record.occurredAt);
  for (const ClinicalEntry* e : rows) {
    const QString id = runItemId(s.record.id, QStringLiteral("followup/") + e->id);
    // Without a day of its own, a week after the visit.
    const DateTime due = plusDays(visitDay, e->inDays < 1 ? 7 : e->inDays);
    const QString note = e->text.trimmed();
    const bool made = std::any_of(known.begin(), known.end(), [&](const FollowUp& f) {
      if (f.id == id) return true;
      if (f.kind != u"manual") return false;
      if (f.sourceId == e->id) return true;
      const DateTime::Fields a = f.anchorOn.fields();
      const DateTime::Fields b = due.fields();
      return f.note.trimmed() == note && a.year == b.year && a.month == b.month && a.day == b.day;
    });
    if (made) continue;
    ManualFollowUpOptions options;
    options.id = id;
    options.sourceId = e->id;
    options.handlerRole = followUpHandlerRole(e->kind);
    try {
      co_await stores_.followUps->addManual(due, note, s.record.patientId, s.request.facts.providerId, options);
    } catch (const std::exception& error) {
      AppLogger::failure(kSignerTag, QStringLiteral("signing skipped a write"), error);
      s.outcome.skipped.append(e->text);
    }
  }
}

QCoro::Task<> VisitWrapupSigner::finishResultFollowUp(Signing& s) {
  if (s.record.kind != VisitRecordKind::between) co_return;
  if (!stores_.followUps) {
    s.outcome.skipped.append(pick(s.fa(), "Follow-up", "پیگیری"));
    co_return;
  }
  std::exception_ptr error;
  try {
    for (const FollowUp& f : co_await stores_.followUps->forPatient(s.record.patientId)) {
      if (f.isTerminal() || resultRecordIdFor(f.id, f.epoch) != s.record.id) continue;
      co_await stores_.followUps->finish(f.id, QStringLiteral("done"), std::nullopt);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    AppLogger::failure(kSignerTag, QStringLiteral("signing skipped a write"), error);
    s.outcome.skipped.append(pick(s.fa(), "Follow-up", "پیگیری"));
  }
}

QCoro::Task<SignOutcome> VisitWrapupSigner::sign(SignRequest request) {
  mustSign();
  Signing s;
  s.request = std::move(request);
  s.record = s.request.record;
  const WrapupFacts& facts = s.request.facts;
  s.record.occurredAt = recordTime(s.record, facts.startTime);
  s.now = SyncClock::now().truncatedToSeconds();
  if (stores_.signerProviderId) s.signerProvider = co_await stores_.signerProviderId();
  const auto attempt = [&s](const QString& label, std::exception_ptr error) {
    AppLogger::failure(kSignerTag, QStringLiteral("signing skipped a write"), error);
    s.outcome.skipped.append(label);
  };

  // The wrap-up's own rows and problems first: a signing that stops before
  // its lock leaves nothing but them, and signing again writes them over.
  QList<ClinicalEntry> saved;
  for (ClinicalEntry row : s.request.rows) {
    if (row.deleted || row.status == u"proposed") {
      row.deleted = true;
    } else {
      row.status = QStringLiteral("confirmed");
    }
    saved.append(row);
  }
  saved.append(eventRows(s.record, s.request.events));
  co_await stores_.wrapups.saveEntries(saved);
  s.keptList = keptRows(saved);
  for (const ClinicalEntry& e : s.keptList) s.kept.insert(e.id, e);

  const std::optional<int> recall = recallMonthsToStore(facts, s.record, s.keptList);

  QHash<QString, ClinicalProblem> known;
  for (const ClinicalProblem& p : facts.openProblems) known.insert(p.id, p);
  for (const ClinicalProblem& p : co_await stores_.wrapups.problemsFor(s.record.patientId)) known.insert(p.id, p);
  QList<ClinicalProblem> problems;
  for (const DraftProblem& draft : s.record.problems) {
    const std::optional<DateTime> resolvedAt =
        draft.status == ProblemStatus::resolved ? std::optional(s.now) : std::nullopt;
    if (!draft.match.isEmpty()) {
      const auto it = known.constFind(draft.match);
      if (it == known.constEnd()) continue;
      ClinicalProblem p = *it;
      if (!draft.title.isEmpty()) p.title = draft.title;
      p.status = draft.status;
      p.resolvedAt = resolvedAt;
      p.lastRecordId = s.record.id;
      problems.append(p);
    } else {
      problems.append({.id = draft.id,
                       .patientId = s.record.patientId,
                       .title = draft.title,
                       .subject = draft.subject,
                       .status = draft.status,
                       .resolvedAt = resolvedAt,
                       .openedRecordId = s.record.id,
                       .lastRecordId = s.record.id});
    }
  }
  if (!problems.isEmpty()) co_await stores_.wrapups.saveProblems(problems);

  const VisitNarrative narrative = visitNarrative(s.record, s.request.notes);
  QString soapNoteId;
  // Written once the signature is claimed, as the signing's own: a lock that
  // fails writes no note, and a signature the server refuses takes its note
  // back with it, rather than leaving the clinic a note of a visit nobody signed.
  std::optional<ClinicalNote> soapNote;
  if (!facts.noteIds.isEmpty()) {
    soapNoteId = facts.noteIds.first();
  } else {
    soapNote = soapNoteOf(s.record, buildSoap(s.filingFa(), facts, narrative, s.record, saved,
                                              NarrativeAuthors{s.request.signerId, s.request.authorNames}));
    soapNoteId = soapNote->id;
  }

  VisitRecord signedRecord = s.record;
  signedRecord.outcome = s.request.outcome;
  if (!signedRecord.interviewId) signedRecord.interviewId = facts.interviewId;
  // The signature names the interviews it showed: it closes their urgent
  // alerts and no other (one this desk had not pulled yet stays open).
  signedRecord.answers.shownInterviews = facts.shownInterviews;
  if (s.request.digest && !s.request.digest->text.trimmed().isEmpty()) {
    signedRecord.digest = s.request.digest->text;
    signedRecord.digestSource = s.request.digest->source;
  } else {
    signedRecord.digest = digestTemplate(s.filingFa(), narrative.text(), signedRecord, saved);
    signedRecord.digestSource = DigestSource::template_;
  }
  signedRecord.nextInterviewMode = effectiveNextInterviewMode(s.record.nextInterviewMode, s.keptList);
  signedRecord.summary = buildSummary(s.filingFa(), narrative.text(), s.record.problems, s.keptList);
  signedRecord.soapNoteId = soapNoteId;
  signedRecord.recallMonths = recall;
  signedRecord.entryCount =
      int(std::count_if(s.keptList.begin(), s.keptList.end(), [](const ClinicalEntry& e) { return !e.addendumOf; }));
  signedRecord.signedAt = s.now;
  signedRecord.late = isLate(facts.endTime.value_or(s.record.occurredAt), s.now);
  // The claim: one signing of the record gets past here, and only it writes
  // into the other features. A lock that fails leaves them untouched. It is
  // made over the record and the lines the page showed: where this device
  // holds others by now (pulled since), nothing is signed.
  co_await stores_.wrapups.signAsShown(
      signedRecord, RecordAsShown{.record = s.request.record, .notes = s.request.notes, .rows = saved});
  // Another device may have signed the visit while apart: until the server
  // has this signature, these writes wait behind it, and go back if it loses.
  const std::shared_ptr<void> sideWrites =
      stores_.holdSideWrites ? stores_.holdSideWrites(s.record.id, s.record.patientId) : nullptr;
  if (soapNote) {
    std::exception_ptr error;
    try {
      co_await stores_.notes.saveNote(*soapNote);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) attempt(pick(s.fa(), "Visit note", "یادداشت ویزیت"), error);
  }

  if (s.request.markVisitDone && s.record.appointmentId && facts.visitBegunAt(s.now) &&
      !VisitStatus::countsAsCompleted(facts.visitState)) {
    std::exception_ptr error;
    try {
      if (!co_await stores_.appointments.setVisitStatus(*s.record.appointmentId, VisitStatus::completed))
        throw VisitAppointmentGone(*s.record.appointmentId);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) attempt(pick(s.fa(), "Visit completed", "پایان ویزیت"), error);
  }

  for (const SyncItem& item : s.request.ticked) {
    if (item.op == SyncOp::filing) {
      if (const ClinicalEntry* row = s.row(item.rowId)) s.filing.append(*row);
      continue;
    }
    if (item.op == SyncOp::problem) continue;
    std::exception_ptr error;
    bool stands = true;
    try {
      stands = co_await perform(s, item);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      attempt(item.text, error);
    } else if (!stands) {
      AppLogger::info(kSignerTag, QStringLiteral("signing left a row changed since an earlier signing"));
      s.outcome.skipped.append(item.text);
    }
  }
  if (!s.filing.isEmpty()) {
    std::exception_ptr error;
    try {
      if (!stores_.filing) throw AppException(QStringLiteral("history filing is not available yet"));
      co_await stores_.filing(s.record, s.filing, s.now, s.filingFa());
    } catch (...) {
      error = std::current_exception();
    }
    if (error) attempt(pick(s.fa(), "Medical history", "سابقهٔ پزشکی"), error);
  }
  for (const ClinicalEntry& e : stepsPlannedAtSigning(s.keptList)) {
    // A treatment the dentist typed without a procedure becomes a line of
    // the typed treatment.
    const QString code = e.linked(u"proc:").value_or(QString());
    std::exception_ptr error;
    try {
      co_await addLine(s, code.isEmpty() ? kCustomProcedure : code,
                       e.subject.teeth.isEmpty() ? std::nullopt : std::optional(e.subject.teeth.first()), false, &e,
                       e.id);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) attempt(e.text, error);
  }
  co_await followUps(s);
  co_await finishResultFollowUp(s);
  co_return s.outcome;
}

QCoro::Task<> VisitWrapupSigner::amend(QString line, bool fa, std::optional<VisitOutcome> outcome, VisitRecord record,
                                       QList<ClinicalEntry> rows, QList<VisitNote> notes) {
  mustSign();
  const QList<ClinicalEntry> kept = keptRows(rows);
  const VisitNarrative narrative = visitNarrative(record, notes);
  // The summary is the record's, as its signing wrote it: in the clinic's language.
  const QString summary = buildSummary(clinicLanguageFa(fa), narrative.text(), record.problems, kept);
  std::optional<QString> digest;
  if (!record.digest.trimmed().isEmpty()) digest = digestWithAddendum(record.digest, line);
  co_await stores_.wrapups.amendSigned(record.id, digest, outcome, summary);
}

}  // namespace qiv
