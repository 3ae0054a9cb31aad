/*
 * Collects what the wrap-up knows about one visit into a WrapupFacts. read() loads the record's
 * appointment and the patient's rows, fixes the visit's time window and puts the rows inside it
 * into the visit's own lists, while readHistory turns other material into dated lines. A Read
 * object carries the rows, the window and the ids already used from step to step, so order
 * matters: the window must be final before plan lines are sorted, and the interview, the
 * carry-over and the problems must be read before readHistory. Optional services that are absent
 * or fail leave their part empty.
 */
#include "data/wrapup/wrapup_facts_reader.h"

#include "core/di/service_registry.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/appointment_types_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/session/clinic_config.h"
#include "domain/alerts/safety_facts.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/visit_rules.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/dental_constants.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/appointment.h"
#include "domain/entities/prescription.h"
#include "domain/entities/status_codes.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/forms/intake_constants.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/assistant_turn_rules.h"
#include "domain/interview/base_form_planner.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/interview/interview_review.h"
#include "domain/interview/report_view.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/rx_text_matching.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

const QString kFactsTag = QStringLiteral("VisitWrapup");
// Opens the WHERE clause with one placeholder; queries that append conditions must bind the
// patient id first and their own values after it.
const QString kLiveOfPatient = QStringLiteral("WHERE deleted = 0 AND patient_id = ?");

QString factsSeparator(bool fa) { return fa ? QStringLiteral("، ") : QStringLiteral(", "); }

// The rows the reader takes straight from the tables of other features.
struct TableRows {
  std::vector<AppointmentRow> laterSameDay;
  std::vector<TreatmentPlanRow> plans;
  std::vector<TreatmentPlanItemRow> items;
  std::vector<PrescriptionRow> prescriptions;
  std::vector<RadiographRow> films;
  std::vector<ClinicalRecordRow> chart;
  std::vector<ConsentRow> consents;
  std::vector<LabCaseRow> labs;
  std::vector<PathologyCaseRow> pathology;
  std::vector<EtiologyCaseRow> etiology;
  std::vector<ClinicalNoteRow> notes;
  std::vector<PatientAlertRow> alerts;
  std::optional<AppointmentRow> nextVisit;
  // Found through the patient's visit records, so that held in read() can look up the status of
  // the appointment behind a record.
  std::vector<AppointmentRow> recordAppointments;
};

// Half-open: the start belongs to the window, the end does not, and an empty time is outside. With
// 09:00 to 11:00, a row stamped 09:00 is held and one stamped 11:00 is not. A later visit that
// cuts this one at 11:00 starts its own window there, so the two don't share the row.
struct Window {
  DateTime start;
  DateTime end;
  bool holds(const std::optional<DateTime>& at) const { return at && !at->isBefore(start) && at->isBefore(end); }
};

WrapupPlanLine planLineOf(const TreatmentPlanItemRow& item, const ProcedureCatalog& catalog, bool fa) {
  const auto procedure = catalog.byCode(item.procedureCode);
  return {.id = item.id,
          .code = item.procedureCode,
          .name = catalog.displayName(item.procedureCode, fa, item.description),
          .status = item.status,
          .acceptance = item.acceptance,
          .visitNumber = int(item.visitNumber),
          .tooth = item.toothNumber ? std::optional<int>(int(*item.toothNumber)) : std::nullopt,
          .fee = item.fee,
          .completedAt = item.completedAt,
          .category = procedure ? std::optional(procedure->category) : std::nullopt};
}

WrapupFilm filmOf(const RadiographRow& row) {
  WrapupFilm film{.id = row.id,
                  .kind = row.type,
                  .note = row.note.value_or(QString()),
                  .namedInFile = FilmNamedPerson::decode(row.namedInFile)};
  // Pieces that are not whole numbers are dropped: "11, 12, x" gives 11 and 12, and an empty text
  // gives no teeth, since its single empty piece fails toInt.
  for (const QString& piece : row.toothNumbers.value_or(QString()).split(u',')) {
    bool ok = false;
    const int tooth = piece.trimmed().toInt(&ok);
    if (ok) film.teeth.append(tooth);
  }
  return film;
}

WrapupChartLine chartLineOf(const ClinicalRecordRow& row, bool fa) {
  return {row.id, int(row.toothNumber), conditionLabel(fa, row.conditionCode), row.status};
}

QString labText(const LabCaseRow& row, bool fa) {
  return pick(fa, "Lab", "لابراتوار") + QStringLiteral(": ") + row.labName + QStringLiteral(" (") + row.status + u')';
}

QString pathologyText(const PathologyCaseRow& row, bool fa) {
  return pick(fa, "AI pathology consult", "مشاورهٔ پاتولوژی با هوش مصنوعی") + QStringLiteral(": ") +
         row.impression.value_or(QString());
}

QString etiologyText(const EtiologyCaseRow& row, bool fa) {
  return pick(fa, "AI etiology consult", "مشاورهٔ اتیولوژی با هوش مصنوعی") + QStringLiteral(": ") +
         row.presentingComplaint;
}

bool isAnsweringSource(ItemSource source) {
  return source == ItemSource::patient || source == ItemSource::patientForm || source == ItemSource::companion;
}

// The clinic's appointment type row named first, then the built-in type.
QString typeNameOf(const std::optional<QString>& code, const std::optional<AppointmentTypeRow>& row, bool fa) {
  if (!code || code->isEmpty()) return {};
  // The clinic's row comes first so that a type it has renamed shows the clinic's name; a code
  // neither source knows is shown as it is.
  if (row) return fa ? row->nameFa : row->nameEn;
  for (const AppointmentType& t : AppointmentTypeLibrary::entries())
    if (t.code == *code) return t.name(fa);
  return *code;
}

// The built-in type's kind first, then the clinic's row.
QString kindOf(const std::optional<QString>& code, const std::optional<AppointmentTypeRow>& row) {
  if (!code || code->isEmpty()) return {};
  // The order is the reverse of typeNameOf: a clinic row may rename a built-in type, but the kind
  // stays the built-in one.
  for (const AppointmentType& t : AppointmentTypeLibrary::entries())
    if (t.code == *code) return qiv::code(t.kind);
  // An appointment without a code has an empty kind; one whose code neither source knows has
  // "other".
  return row ? row->kind : QStringLiteral("other");
}

// "reading the <source> for the safety checks failed", with the error.
void logFactsSafetyFailure(const QString& source, std::exception_ptr error) {
  AppLogger::failure(kFactsTag,
                     QStringLiteral("reading the ") + source + QStringLiteral(" for the safety checks failed"), error);
}

}  // namespace

// The working state of one read() call. It lives in that coroutine's frame and is passed by
// reference, and pointers taken into its lists hold only while those lists are not resized.
struct WrapupFactsReader::Read {
  VisitRecord record;
  bool fa = false;
  DateTime now;
  WrapupFacts facts;
  std::optional<PatientRow> patient;
  std::optional<AppointmentRow> appointment;
  std::optional<AppointmentTypeRow> typeRow;
  DateTime visitDay;
  Window window;
  TableRows rows;
  std::vector<Interview> interviews;
  // Ids of interviews with at least one turn of kind answers; an interview that was opened but not
  // answered is absent.
  std::set<QString> answered;
  // The events, pages and answers of every interview, and their items, each read once.
  std::map<QString, std::vector<InterviewTurn>> turns;
  QHash<QString, std::vector<InterviewItem>> items;
  QList<VisitRecord> records;
  QList<ClinicalEntry> earlierSigned;
  std::optional<CarryOver> carry;
  QList<ClinicalProblem> problems;
  // Plan items already placed in plannedToday, doneToday or openPlan; readHistory leaves them out
  // so that a line isn't told twice.
  QSet<QString> lineIdsInFacts;
  ProcedureCatalog catalog;
};

// The database and the repositories are kept by reference and must outlive the reader. The
// registry may be null, so each use tests it first and then the registration; an empty clock falls
// back to DateTime::now() in read().
WrapupFactsReader::WrapupFactsReader(Database& db, InterviewRepository& interviews, VisitWrapupRepository& wrapups,
                                     IntakeFormRepository& intakes, RxSafetySources safety, ServiceRegistry* optional,
                                     Clock now)
    : db_(db),
      interviews_(interviews),
      wrapups_(wrapups),
      intakes_(intakes),
      safety_(std::move(safety)),
      optional_(optional),
      now_(std::move(now)) {}

int WrapupFactsReader::ageOn(const DateTime& dateOfBirth, const DateTime& day) {
  const DateTime::Fields b = dateOfBirth.fields();
  const DateTime::Fields d = day.fields();
  int age = d.year - b.year;
  // The birthday itself counts as reached: born 20 May 2000, the age is 23 on 19 May 2024 and 24
  // on the 20th. Someone born on 29 February turns a year older on 1 March in a common year.
  if (d.month < b.month || (d.month == b.month && d.day < b.day)) --age;
  return age;
}

bool WrapupFactsReader::patientFaOf(const std::vector<Interview>& interviews, const std::optional<QString>& interviewId,
                                    const std::optional<QString>& stored) {
  // The stored choice wins, then the language of the visit's interview, then the clinic's default.
  // An empty result from languageChoiceFa means no choice and lets the next source decide.
  if (const auto own = languageChoiceFa(stored)) return *own;
  if (interviewId) {
    for (const Interview& i : interviews)
      if (i.id == *interviewId)
        if (const auto spoken = languageChoiceFa(i.language())) return *spoken;
  }
  return patientLanguageFa(ClinicConfig::instance().defaultLocale, std::nullopt);
}

QCoro::Task<std::optional<QString>> WrapupFactsReader::storedPatientLanguage(QString patientId) {
  // No registry, no repository and a failed read give the same empty answer, so patientFaOf moves
  // on to the interview's language and read() carries on.
  if (!optional_ || !optional_->isRegistered<PatientContactPrefsRepository>()) co_return std::nullopt;
  try {
    const PatientContactPrefs prefs = co_await optional_->get<PatientContactPrefsRepository>().getFor(patientId);
    co_return prefs.language;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

namespace {

// The question, and the answer's words when the patient chose them, in the
// other language than asked.
void inTheOtherLanguage(WrapupInterviewFact& fact, const InterviewItem& item, const InterviewCatalog& catalog) {
  // askedFa is set only where the question has text; without it there is no known language to
  // switch from, and both other-language fields stay as they are.
  if (!fact.askedFa) return;
  const BaseFormPlanner::AnswerIn other = BaseFormPlanner::answerIn(catalog, item, !*fact.askedFa);
  fact.questionOther = other.question.value_or(QString());
  fact.textOther = other.words.value_or(QString());
}

}  // namespace

QList<WrapupInterviewFact> WrapupFactsReader::interviewFactsOf(const std::vector<InterviewItem>& items,
                                                               const InterviewCatalog* catalog) {
  QHash<QString, const InterviewItem*> byId;
  QSet<QString> checkIds;
  // A first pass over the items, because a result may stand before or after its check. byId points
  // into the caller's vector, which must stay unchanged while the facts are built; with a repeated
  // id the later item wins.
  for (const InterviewItem& item : items) {
    byId.insert(item.id, &item);
    if (item.kind == InterviewItemKind::check) checkIds.insert(item.id);
  }
  const QString resultEnd = QStringLiteral(":result");
  QList<WrapupInterviewFact> facts;
  for (const InterviewItem& item : items) {
    if (item.kind == InterviewItemKind::check) {
      if (item.tombstone || item.status == ItemStatus::rejected) continue;
      // A check is told by its result: the item "c1" takes its text from "c1:result". A check with
      // no result, a rejected or removed one, or a blank text gives no fact.
      const InterviewItem* result = byId.value(item.id + resultEnd);
      if (!result || result->tombstone || result->status == ItemStatus::rejected) continue;
      const QString text = result->text.trimmed();
      if (text.isEmpty()) continue;
      facts.append({.id = item.id, .attr = item.attr, .text = text, .isCheck = true});
      continue;
    }
    // A result is told through its check above. checkIds also holds rejected checks, so the result
    // of a rejected check doesn't slip through as a fact of its own; an id that ends this way
    // without a matching check is treated like other items.
    if (item.id.endsWith(resultEnd) && checkIds.contains(item.id.chopped(resultEnd.size()))) continue;
    if (!InterviewHistoryRules::isLiveFact(item)) continue;
    facts.append(
        {.id = item.id,
         .attr = item.attr,
         .text = item.text,
         .question = jsonString(item.sourceRef, "asked").trimmed(),
         .inAiWords = InterviewReview::inModelWords(item),
         .confirmed = item.status == ItemStatus::confirmed || item.status == ItemStatus::corrected,
         .redFlag = item.redFlag,
         .saidNo = item.polarity == Polarity::absent,
         // A choice or a number reads with its question; typed words stand alone.
         .bareValue = item.attrKind != AttrKind::state ||
                      (item.value.is_object() && (item.value.contains("choice") || item.value.contains("n")))});
    WrapupInterviewFact& fact = facts.last();
    // The script's direction stands for the language: right-to-left text counts as asked in
    // Persian. A blank question leaves askedFa unset.
    if (!fact.question.isEmpty()) fact.askedFa = fact.question.isRightToLeft();
    if (catalog) inTheOtherLanguage(fact, item, *catalog);
  }
  return facts;
}

std::optional<DateTime> WrapupFactsReader::answeredOnOf(const std::vector<InterviewItem>& items,
                                                        const DateTime& visitDay) {
  std::optional<DateTime> latest;
  for (const InterviewItem& item : items) {
    if (item.tombstone || !isAnsweringSource(item.source)) continue;
    if (!latest || item.recordedAt.isAfter(*latest)) latest = item.recordedAt;
  }
  // Filled only when the last answer falls on another clinic day than the visit. Answers on the
  // 3rd for a visit on the 5th give the 3rd; one more answer on the 5th moves latest there and the
  // result is empty.
  if (latest && ClinicClock::dayOf(*latest) != visitDay) return latest;
  return std::nullopt;
}

QCoro::Task<> WrapupFactsReader::readInterview(Read& r) {
  WrapupFacts& f = r.facts;
  std::optional<QString> chosen;
  // A record between visits keeps the interview it names. For a visit's record pickVisitInterview
  // chooses, with the appointment, the day, the record's own link and the answered set to go by.
  if (r.record.kind == VisitRecordKind::between) {
    chosen = r.record.interviewId;
  } else {
    const DateTime day = r.visitDay;
    chosen = pickVisitInterview(
        r.appointment ? std::optional(r.appointment->id) : std::nullopt, r.interviews,
        [day](const DateTime& at) { return ClinicClock::dayOf(at) == day; }, r.record.interviewId, r.answered);
  }
  // Set before the early returns: the id of an interview that can't be found stays in the facts,
  // with the other interview fields untouched.
  f.interviewId = chosen;
  if (!chosen) co_return;
  // The patient's own interviews, their turns and items are read already.
  const auto known =
      std::find_if(r.interviews.begin(), r.interviews.end(), [&](const Interview& i) { return i.id == *chosen; });
  std::optional<Interview> interview;
  std::vector<InterviewTurn> turns;
  std::vector<InterviewItem> items;
  // The shared rows hold turns of the four kinds read() asked for. An interview outside the
  // patient's list, such as one a record names but getForPatient did not return, is fetched on its
  // own.
  if (known != r.interviews.end()) {
    interview = *known;
    if (const auto t = r.turns.find(*chosen); t != r.turns.end()) turns = t->second;
    items = r.items.value(*chosen);
  } else {
    interview = co_await interviews_.getInterview(*chosen);
    if (!interview) co_return;
    turns = co_await interviews_.getTurns(*chosen);
    items = co_await interviews_.getItems(*chosen);
  }
  f.interviewState = reportStateName(reportStateOf(*interview, r.now, turns));
  std::optional<InterviewCatalog> catalog;
  if (optional_ && optional_->isRegistered<InterviewCatalogLoader>()) {
    try {
      catalog = co_await optional_->get<InterviewCatalogLoader>().load();
    } catch (const std::exception& e) {
      // Without it each line reads as it was asked.
      AppLogger::warning(QStringLiteral("Wrapup"), QStringLiteral("interview catalog not read: ") + e.what());
    }
  }
  // Each answer names the interview it was told in.
  const auto toldIn = [](QList<WrapupInterviewFact> facts, const Interview& in, bool replaced) {
    for (WrapupInterviewFact& fact : facts) {
      if (fact.isCheck) continue;
      fact.interviewId = in.id;
      fact.interviewAt = in.startedAt;
      fact.interviewReplaced = replaced;
    }
    return facts;
  };
  f.interviewFacts = toldIn(interviewFactsOf(items, catalog ? &*catalog : nullptr), *interview, false);
  f.shownInterviews = {*chosen};
  // The visit's other interviews (an emergency told at the kiosk before a
  // new interview was started for the visit, another of the day): what the
  // patient answered there and the record has not filed yet stands beside
  // this one's, on the Background and in the signed note, and its urgency
  // is the visit's. A signing never closes an emergency it did not show.
  // The latest begun comes first: each replaced the one before it.
  UrgencyTier urgency = interview->urgency;
  std::vector<const Interview*> others;
  if (r.record.kind != VisitRecordKind::between)
    for (const Interview& other : r.interviews) {
      if (other.id == *chosen || other.isTombstoned()) continue;
      const bool ofVisit = r.appointment && other.appointmentId == r.appointment->id;
      // An interview bound to another appointment isn't taken even if it began the same day; the
      // day counts only for one with no appointment.
      const bool ofDay = !other.appointmentId && ClinicClock::dayOf(other.startedAt) == r.visitDay;
      if (ofVisit || ofDay) others.push_back(&other);
    }
  std::stable_sort(others.begin(), others.end(),
                   [](const Interview* a, const Interview* b) { return a->startedAt.isAfter(b->startedAt); });
  for (const Interview* other : others) {
    f.shownInterviews.append(other->id);
    std::vector<InterviewItem> unfiled;
    // Rows with filedTo set are left out here, while the chosen interview above is told with its
    // filed rows too.
    for (const InterviewItem& item : r.items.value(other->id))
      if (!item.filedTo) unfiled.push_back(item);
    const bool replaced = other->flags.count(QStringLiteral("replaced")) > 0;
    for (const WrapupInterviewFact& fact :
         toldIn(interviewFactsOf(unfiled, catalog ? &*catalog : nullptr), *other, replaced)) {
      // Carried into this interview already, it is said once.
      const bool said = std::any_of(f.interviewFacts.begin(), f.interviewFacts.end(), [&](const auto& known) {
        // Same attribute, same yes or no, and same words apart from case and outer spaces count as
        // one. The list grows as the loop goes, so between two other interviews the newer wording
        // is kept.
        return known.attr == fact.attr && known.saidNo == fact.saidNo &&
               known.text.trimmed().compare(fact.text.trimmed(), Qt::CaseInsensitive) == 0;
      });
      if (!said) f.interviewFacts.append(fact);
    }
    // Compares the enumerators by their order, so that order is the ranking of urgency and must
    // keep rising.
    if (other->urgency > urgency) urgency = other->urgency;
  }
  // The first fitting fact wins, and the chosen interview's facts stand first, so another
  // interview supplies the complaint only when the chosen one has none. A denied complaint doesn't
  // count. If the field stays empty, read() tries the appointment's notes.
  for (const WrapupInterviewFact& fact : f.interviewFacts)
    if (fact.attr == u"complaint.main" && !fact.saidNo && !fact.text.trimmed().isEmpty()) {
      f.complaint = fact.text.trimmed();
      break;
    }
  if (interview->respondent == Respondent::companion) f.companion = interview->companionRelation.value_or(QString());
  f.answeredOn = answeredOnOf(items, r.visitDay);
  f.urgency = urgency == UrgencyTier::none ? QString() : code(urgency);
  f.aiStarted = AssistantTurnRules::aiStarted(turns);

  // Holds pointers into f.interviewFacts, so it is built once the list is complete; a later append
  // could move the facts. Checks and blank texts can't be cited.
  QHash<QString, const WrapupInterviewFact*> citable;
  for (const WrapupInterviewFact& fact : f.interviewFacts)
    if (!fact.isCheck && !fact.text.trimmed().isEmpty()) citable.insert(fact.id, &fact);
  const bool fa = r.fa;
  const auto cite = [&](const QList<QString>& ids) {
    QStringList pieces;
    for (const QString& id : ids) {
      const WrapupInterviewFact* fact = citable.value(id);
      // An id that names no citable fact is passed over in silence, so an argument may come out
      // empty and lose its label below.
      if (!fact) continue;
      pieces.append(fact->saidNo ? fact->text + QStringLiteral(" (") + pick(fa, "absent", "ندارد") + u')' : fact->text);
    }
    return pieces.join(factsSeparator(fa));
  };
  if (const auto analysis = ReportInterpretation::fromJson(interview->interpretation)) {
    for (const ReportPossibility& p : analysis->ledger) {
      if (p.possibility.isEmpty()) continue;
      QStringList parts{p.possibility};
      if (const QString forText = cite(p.forIds); !forText.isEmpty())
        parts.append(pick(fa, "for", "له") + QStringLiteral(": ") + forText);
      if (const QString againstText = cite(p.against); !againstText.isEmpty())
        parts.append(pick(fa, "against", "علیه") + QStringLiteral(": ") + againstText);
      if (!p.wouldSettle.isEmpty())
        parts.append(pick(fa, "settled by", "روشن می‌شود با") + QStringLiteral(": ") + p.wouldSettle);
      // In English one line reads, for example, "cracked tooth — for: pain on biting — against:
      // swelling (absent)". Parts without text are missing, and a possibility with no arguments
      // stands alone.
      f.reasoning.append(parts.join(QStringLiteral(" — ")));
    }
  }
}

// Makes the dated lines of what the visit's own lists don't already tell. It needs the final
// window, lineIdsInFacts, the carry-over, the problems and the chosen interview from read(); run
// earlier, it would repeat lines that belong to the visit.
void WrapupFactsReader::readHistory(Read& r) {
  WrapupFacts& f = r.facts;
  const bool fa = r.fa;
  // Blank texts give no line, so the loops below needn't test for an empty note or entry.
  const auto add = [&f](const QString& ref, const QString& text, const std::optional<DateTime>& at) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) f.history.append({ref, trimmed, at});
  };
  const QString sep = factsSeparator(fa);
  for (const TreatmentPlanItemRow& item : r.rows.items) {
    // What is left here was completed outside the window or without a date, or was declined and
    // not planned for this visit. A line reads "Crown 16, visit 2, Completed", with the acceptance
    // after it when there is one.
    if (r.lineIdsInFacts.contains(item.id)) continue;
    const WrapupPlanLine line = planLineOf(item, r.catalog, fa);
    QString text = line.name;
    if (line.tooth) text += u' ' + QString::number(*line.tooth);
    text += sep + pick(fa, "visit", "ویزیت") + u' ' + QString::number(line.visitNumber) + sep + line.status;
    if (!line.acceptance.isEmpty()) text += sep + line.acceptance;
    add(shortRef(QStringLiteral("plan:"), item.id), text, item.completedAt);
  }
  for (const ClinicalRecordRow& c : r.rows.chart) {
    if (r.window.holds(c.dateRecorded)) continue;
    add(shortRef(QStringLiteral("chart:"), c.id),
        QString::number(c.toothNumber) + QStringLiteral(": ") + conditionLabel(fa, c.conditionCode) +
            QStringLiteral(" (") + c.status + u')',
        c.dateRecorded);
  }
  for (const RadiographRow& film : r.rows.films) {
    if (r.window.holds(film.captureDate)) continue;
    add(shortRef(QStringLiteral("film:"), film.id), filmLineText(filmOf(film), fa), film.captureDate);
  }
  for (const PrescriptionRow& rx : r.rows.prescriptions) {
    // Either date inside the window makes it this visit's prescription; read() uses the same test
    // the other way round for f.rx, so the two must change together.
    if (r.window.holds(rx.date) || r.window.holds(rx.signedAt)) continue;
    QStringList meds;
    for (const Medication& m : decodeMedications(rx.medicationsJson)) {
      QStringList parts;
      for (const QString& part : {m.name, m.dosage, m.frequency, m.duration})
        if (!part.trimmed().isEmpty()) parts.append(part);
      meds.append(parts.join(QStringLiteral(" — ")));
    }
    add(shortRef(QStringLiteral("rx:"), rx.id),
        pick(fa, "Prescription", "نسخه") + QStringLiteral(": ") + meds.join(sep), rx.date);
  }
  for (const LabCaseRow& lab : r.rows.labs) {
    // createdAt decides whether the case belongs to the visit, while the line is dated by
    // sentDate.
    if (r.window.holds(lab.createdAt)) continue;
    QString text = labText(lab, fa);
    const QString notes = lab.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty()) text += QStringLiteral(" — ") + notes;
    add(shortRef(QStringLiteral("lab:"), lab.id), text, lab.sentDate);
  }
  for (const ConsentRow& consent : r.rows.consents) {
    if (r.window.holds(consent.createdAt) || r.window.holds(consent.signedAt)) continue;
    add(shortRef(QStringLiteral("consent:"), consent.id),
        pick(fa, "Consent", "رضایت‌نامه") + QStringLiteral(": ") + consent.title + QStringLiteral(" (") +
            consent.status + u')',
        consent.createdAt);
  }
  for (const PathologyCaseRow& p : r.rows.pathology)
    if (!r.window.holds(p.createdAt)) add(QStringLiteral("patho:") + p.id, pathologyText(p, fa), p.createdAt);
  for (const EtiologyCaseRow& e : r.rows.etiology)
    if (!r.window.holds(e.createdAt)) add(QStringLiteral("etio:") + e.id, etiologyText(e, fa), e.createdAt);
  // This record's own note is left out both by its stored id and by the id soapNoteIdFor gives, so
  // the record isn't quoted back to itself. The window isn't asked: another note dated within the
  // visit is kept here.
  const QString ownSoap = soapNoteIdFor(r.record.id);
  for (const ClinicalNoteRow& note : r.rows.notes) {
    if (note.id == r.record.soapNoteId || note.id == ownSoap) continue;
    QStringList parts;
    const std::pair<const char*, const QString*> soap[] = {
        {"S: ", &note.subjective}, {"O: ", &note.objective}, {"A: ", &note.assessment}, {"P: ", &note.plan}};
    for (const auto& [label, text] : soap)
      if (!text->trimmed().isEmpty()) parts.append(QString::fromLatin1(label) + text->trimmed());
    add(shortRef(QStringLiteral("soap:"), note.id), parts.join(QStringLiteral(" | ")), note.date);
  }
  // Entries in the carry-over's three lists already reach the facts through f.carryOver, so their
  // ids are skipped below.
  QSet<QString> carried;
  if (r.carry) {
    for (const QList<ClinicalEntry>* list : {&r.carry->checks, &r.carry->followUps, &r.carry->pending})
      for (const ClinicalEntry& e : *list) carried.insert(e.id);
  }
  // Signed entries are dated by their record's occurredAt; the date stays empty when that record
  // isn't in the list.
  QHash<QString, DateTime> recordTimes;
  for (const VisitRecord& rec : r.records) recordTimes.insert(rec.id, rec.occurredAt);
  for (const ClinicalEntry& e : r.earlierSigned) {
    if (carried.contains(e.id)) continue;
    const auto at = recordTimes.constFind(e.recordId);
    add(shortRef(QStringLiteral("rec:"), e.id), u'[' + e.kind + QStringLiteral("] ") + e.text,
        at != recordTimes.constEnd() ? std::optional(*at) : std::nullopt);
  }
  // Unresolved problems go to f.openProblems in read().
  for (const ClinicalProblem& p : r.problems)
    if (p.status == ProblemStatus::resolved)
      add(shortRef(QStringLiteral("prob:"), p.id), p.title + QStringLiteral(" (resolved)"), std::nullopt);
  for (const Interview& interview : r.interviews) {
    if (interview.id == f.interviewId) continue;
    const auto turns = r.turns.find(interview.id);
    // Other interviews count only once their AI part has begun. No catalog is passed to
    // interviewFactsOf below, so these lines stay in the language they were asked in.
    if (turns == r.turns.end() || !AssistantTurnRules::aiStarted(turns->second)) continue;
    const auto items = r.items.constFind(interview.id);
    if (items == r.items.constEnd()) continue;
    for (const WrapupInterviewFact& fact : interviewFactsOf(*items)) {
      const QString text =
          fact.saidNo ? fact.text + QStringLiteral(" (") + pick(fa, "said no", "گفت ندارد") + u')' : fact.text;
      add(shortRef(QStringLiteral("ivh:"), fact.id), text, interview.startedAt);
    }
  }
}

QCoro::Task<WrapupFacts> WrapupFactsReader::read(VisitRecord record, bool fa) {
  Read r;
  r.record = record;
  r.fa = fa;
  // Read once, so that the next visit, the interview's state and the visits held are judged
  // against the same moment.
  r.now = now_ ? now_() : DateTime::now();
  r.catalog = ClinicConfig::instance().procedureCatalog;
  WrapupFacts& f = r.facts;
  f.patientId = record.patientId;
  f.fa = fa;

  // The patient, the appointment and its type.
  struct Head {
    std::optional<PatientRow> patient;
    std::optional<AppointmentRow> appointment;
    std::optional<AppointmentTypeRow> type;
  };
  const Head head = co_await db_.run([record](Connection& c) {
    Head h;
    h.patient = c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ?"), {record.patientId});
    // A deleted appointment is read as none, and the visit then falls back to the whole day.
    if (record.appointmentId)
      h.appointment =
          c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {*record.appointmentId});
    if (h.appointment && h.appointment->typeCode && !h.appointment->typeCode->isEmpty())
      h.type = c.selectOne<AppointmentTypesTable>(QStringLiteral("WHERE code = ? AND deleted = 0"),
                                                  {*h.appointment->typeCode});
    return h;
  });
  r.patient = head.patient;
  r.appointment = head.appointment;
  r.typeRow = head.type;
  const std::optional<AppointmentRow>& appt = r.appointment;

  // The visit's window, in the clinic's days.
  f.visitAt = recordTime(record, appt ? std::optional(appt->startTime) : std::nullopt);
  r.visitDay = ClinicClock::dayOf(f.visitAt);
  const DateTime dayStart = ClinicClock::dayStart(r.visitDay);
  const DateTime::Fields d = r.visitDay.fields();
  // Arrival comes before the booked time: booked for 10:00 and arrived at 09:40, a film taken at
  // 09:50 belongs to the visit. Without an appointment the window opens at the start of the
  // clinic's day.
  r.window.start = appt ? appt->arrivedAt.value_or(appt->startTime) : dayStart;
  // The next calendar day, not 24 hours on, since a day with a clock change is shorter or longer.
  // At a month's end day + 1 runs past the month, and DateTime::local has to carry it over.
  r.window.end = ClinicClock::dayStart(DateTime::local(d.year, d.month, d.day + 1));

  const QString patientId = record.patientId;
  const DateTime now = r.now;
  const DateTime windowEnd = r.window.end;
  r.rows = co_await db_.run([patientId, appt, windowEnd, now](Connection& c) {
    TableRows t;
    const SqlParams byPatient{patientId};
    // The query looks strictly after this visit's start, so the appointment doesn't find itself;
    // without an appointment the list stays empty and the window runs to the day's end.
    if (appt)
      t.laterSameDay = c.selectRows<AppointmentsTable>(
          kLiveOfPatient + QStringLiteral(" AND start_time > ? AND start_time < ?"),
          {patientId, ColumnTraits<DateTime>::toSql(appt->startTime), ColumnTraits<DateTime>::toSql(windowEnd)});
    t.plans = c.selectRows<TreatmentPlansTable>(kLiveOfPatient, byPatient);
    // Items are reached through their plans, so an item of a deleted plan is out even when its own
    // row is live.
    t.items = c.selectRows<TreatmentPlanItemsTable>(
        QStringLiteral("WHERE deleted = 0 AND plan_id IN (SELECT id FROM treatment_plans WHERE deleted = 0 AND "
                       "patient_id = ?)"),
        byPatient);
    t.prescriptions = c.selectRows<PrescriptionsTable>(kLiveOfPatient, byPatient);
    t.films = c.selectRows<RadiographsTable>(kLiveOfPatient, byPatient);
    t.chart = c.selectRows<ClinicalRecordsTable>(kLiveOfPatient, byPatient);
    t.consents = c.selectRows<ConsentsTable>(kLiveOfPatient, byPatient);
    t.labs = c.selectRows<LabCasesTable>(kLiveOfPatient, byPatient);
    t.pathology = c.selectRows<PathologyCasesTable>(kLiveOfPatient, byPatient);
    t.etiology = c.selectRows<EtiologyCasesTable>(kLiveOfPatient, byPatient);
    t.notes = c.selectRows<ClinicalNotesTable>(kLiveOfPatient, byPatient);
    t.alerts = c.selectRows<PatientAlertsTable>(kLiveOfPatient, byPatient);
    t.nextVisit = c.selectOne<AppointmentsTable>(
        kLiveOfPatient + QStringLiteral(" AND start_time > ? ORDER BY start_time LIMIT 1"),
        {patientId, ColumnTraits<DateTime>::toSql(now)});
    t.recordAppointments = c.selectRows<AppointmentsTable>(
        QStringLiteral("WHERE deleted = 0 AND id IN (SELECT appointment_id FROM visit_records WHERE deleted = 0 AND "
                       "patient_id = ?)"),
        byPatient);
    return t;
  });

  // A later visit of the patient that day ends this one's window.
  for (const AppointmentRow& later : r.rows.laterSameDay) {
    // A later appointment cuts the window only if its state counts as completed or it is still
    // expected, judged from the start of the visit's day; otherwise the window stays as it is.
    const QString state = visitStateOf(later.status, later.visitStatus);
    if (!VisitStatus::countsAsCompleted(state) &&
        !visitStillComing(later.confirmationStatus, later.startTime, dayStart, state))
      continue;
    const DateTime at = later.arrivedAt.value_or(later.startTime);
    // Keeps the earliest: starting from the day's end, visits at 14:00 and 11:30 move the end to
    // 14:00 and then to 11:30.
    if (at.isBefore(r.window.end)) r.window.end = at;
  }

  // Plan lines.
  for (const TreatmentPlanItemRow& item : r.rows.items) {
    const WrapupPlanLine line = planLineOf(item, r.catalog, fa);
    // Plan and visit number must both match. The status isn't asked, so a line can stand in
    // plannedToday and also in doneToday or openPlan.
    if (appt && appt->planId && item.planId == *appt->planId && appt->visitNumber &&
        item.visitNumber == *appt->visitNumber) {
      f.plannedToday.append(line);
      r.lineIdsInFacts.insert(item.id);
    }
    if (item.status == u"Completed") {
      // A line completed outside the window isn't this visit's work and, unless it was planned for
      // the visit, is left to the history.
      if (r.window.holds(item.completedAt)) {
        f.doneToday.append(line);
        r.lineIdsInFacts.insert(item.id);
      }
    } else if (item.acceptance.toLower() != u"declined") {
      // Open means neither completed nor declined; the acceptance is compared in lower case.
      f.openPlan.append(line);
      r.lineIdsInFacts.insert(item.id);
    }
  }

  // The visit's interview, then the safety picture.
  {
    const std::vector<Interview> interviews = co_await interviews_.getForPatient(patientId);
    std::vector<QString> ids;
    for (const Interview& i : interviews) ids.push_back(i.id);
    if (!ids.empty())
      r.turns = co_await interviews_.getTurnsOfKinds(
          ids, {TurnKind::answers, TurnKind::event, TurnKind::page, TurnKind::fallbackPage});
    r.interviews = interviews;
    for (const auto& [id, turns] : r.turns)
      if (std::any_of(turns.begin(), turns.end(), [](const InterviewTurn& t) { return t.kind == TurnKind::answers; }))
        r.answered.insert(id);
    // One read for every interview's items.
    if (!ids.empty())
      for (InterviewItem& item : co_await interviews_.getItemsForPatient(patientId))
        r.items[item.interviewId].push_back(std::move(item));
  }
  // Must come before the complaint's fallback, the patient's language and readHistory, which use
  // f.complaint and f.interviewId.
  co_await readInterview(r);
  if (f.complaint.isEmpty() && appt && appt->notes)
    for (const QString& line : appt->notes->split(u'\n'))
      if (!line.trimmed().isEmpty()) {
        f.complaint = line.trimmed();
        break;
      }

  for (const PatientAlertRow& a : r.rows.alerts) f.alerts.append(a.label);
  const RxPatientSafety safety = co_await loadRxPatientSafety(patientId, fa, now, logFactsSafetyFailure, safety_);
  const std::optional<IntakeForm> intake = co_await intakes_.getLatestForPatient(patientId);
  QStringList ownAllergies;
  // An intake that says there are no allergies must not become an entry in the allergy list.
  if (intake && !isNoAllergyText(intake->allergies)) ownAllergies << intake->allergies;
  f.allergies = safety::allergyFacts(ownAllergies, safety.allergies);
  const QString sep = factsSeparator(fa);
  if (!safety.medications.isEmpty())
    f.medical.append(pick(fa, "Medicines", "داروها") + QStringLiteral(": ") + safety.medications.join(sep));
  if (!safety.boxes.isEmpty()) {
    QStringList labels;
    for (const QString& box : safety.boxes) labels.append(IntakeConstants::label(box, fa));
    f.medical.append(pick(fa, "Conditions", "بیماری‌ها") + QStringLiteral(": ") + labels.join(sep));
  }
  if (safety.pregnant) f.medical.append(pick(fa, "Pregnant", "باردار"));
  // Only a clear yes adds the line; an unanswered question and a no both add nothing.
  if (intake && intake->isSmoker == true) f.medical.append(pick(fa, "Smoker", "سیگاری"));
  // Allergies told in words are kept apart from f.allergies, each with the item it came from and
  // the clinic day it was told.
  for (const ToldSafety& told : safety.told) {
    for (const QString& allergy : safety::allergyFacts({told.text}, told.safety.allergies))
      f.toldAllergies.append(
          {told.itemId, allergy, AppDate::formatFor(ClinicClock::dayOf(told.recordedAt), fa), told.recordedAt});
  }

  // Earlier records, their signed rows and the asks left open.
  r.records = co_await wrapups_.recordsForPatient(patientId);
  r.earlierSigned = keptRows(co_await wrapups_.signedEntriesForPatient(patientId));
  // This record's own signed rows are taken out, so that neither the open asks nor the history
  // treats the visit as its own past.
  r.earlierSigned.removeIf([&record](const ClinicalEntry& e) { return e.recordId == record.id; });
  const WrapupFactsExtras* extras =
      optional_ && optional_->isRegistered<WrapupFactsExtras>() ? &optional_->get<WrapupFactsExtras>() : nullptr;
  // Every interview's items in one list, and the asks of other records, only for the open asks that read them.
  if (extras && extras->openAsks) {
    std::vector<InterviewItem> allItems;
    for (const Interview& i : r.interviews) {
      const std::vector<InterviewItem>& items = r.items[i.id];
      allItems.insert(allItems.end(), items.begin(), items.end());
    }
    QList<VisitNote> streamAsks;
    QList<QString> otherRecordIds;
    for (const VisitRecord& rec : r.records)
      if (rec.id != record.id) otherRecordIds.append(rec.id);
    if (!otherRecordIds.isEmpty() && optional_ && optional_->isRegistered<VisitNoteRepository>()) {
      try {
        for (const VisitNote& n :
             liveNotes(co_await optional_->get<VisitNoteRepository>().notesForRecords(otherRecordIds)))
          if (n.kind == VisitNoteKind::ask) streamAsks.append(n);
      } catch (const std::exception&) {
        streamAsks.clear();
      }
    }
    f.openAsks = extras->openAsks(allItems, r.earlierSigned, streamAsks);
  }
  // Points into r.rows.recordAppointments. held copies the hash but not the rows, so that list
  // must stay unchanged until carryOver has run.
  QHash<QString, const AppointmentRow*> apptById;
  for (const AppointmentRow& a : r.rows.recordAppointments) apptById.insert(a.id, &a);
  const VisitHeld held = [apptById, now](const VisitRecord& rec) {
    const AppointmentRow* a = rec.appointmentId ? apptById.value(*rec.appointmentId) : nullptr;
    return visitCounts(rec, a ? std::optional(a->status) : std::nullopt, now,
                       a ? std::optional(a->startTime) : std::nullopt,
                       a ? std::optional(a->visitStatus) : std::nullopt);
  };
  EntriesByRecord entriesByRecord;
  // Reads entries only for the records carryOverRecordIds names. carryOver below gets the same
  // held, so both agree on which records count.
  for (const QString& id : carryOverRecordIds(r.records, record.id, held))
    entriesByRecord.insert(id, co_await wrapups_.entriesFor(id));
  r.problems = co_await wrapups_.problemsFor(patientId);
  if (r.rows.nextVisit) f.nextVisitAt = r.rows.nextVisit->startTime;

  // A post-operative call for today's work.
  const QList<WrapupPlanLine>& checkLines = !f.doneToday.isEmpty() ? f.doneToday : f.plannedToday;
  // Planned lines are asked only when nothing was completed: if an extraction was planned but a
  // filling was done, the filling alone decides. The result is 1 when a line needs a check-in,
  // otherwise 0.
  f.postOpCallDay =
      std::any_of(checkLines.begin(), checkLines.end(),
                  [&](const WrapupPlanLine& l) { return FollowUpCatalog::needsCheckIn(l.code, r.catalog); })
          ? 1
          : 0;
  if (extras && extras->unrecordedVisits) {
    try {
      f.unrecordedVisits = co_await extras->unrecordedVisits(record.appointmentId, fa, now, patientId);
    } catch (const std::exception&) {
      f.unrecordedVisits.clear();
    }
  }
  // Has to stand before readHistory, which skips the entries carried here.
  r.carry = carryOver(held, record.id, r.records, entriesByRecord);
  f.carryOver = r.carry;
  readHistory(r);

  // The rest of the fields from what was read.
  f.appointmentKind = appt ? kindOf(appt->typeCode, r.typeRow) : QString();
  f.patientFa = patientFaOf(r.interviews, f.interviewId, co_await storedPatientLanguage(patientId));
  f.universalTeeth = ClinicConfig::instance().toothNumbering == ToothNumberingSystem::universal;
  // The age on the visit's day, not today's, so a record opened later shows the same number.
  if (r.patient && r.patient->dateOfBirth) f.age = ageOn(*r.patient->dateOfBirth, r.visitDay);
  f.sex = r.patient ? r.patient->sex.value_or(QString()) : QString();
  if (r.patient) f.patientName = (r.patient->firstName + u' ' + r.patient->lastName).trimmed();
  if (appt) {
    f.appointmentId = appt->id;
    f.typeName = typeNameOf(appt->typeCode, r.typeRow, fa);
    f.visitState = visitStateOf(appt->status, appt->visitStatus);
    f.startTime = appt->startTime;
    f.endTime = appt->endTime;
    f.providerId = appt->providerId;
    f.planId = appt->planId;
    if (appt->visitNumber) f.visitNumber = int(*appt->visitNumber);
  }
  for (const PrescriptionRow& rx : r.rows.prescriptions) {
    if (!r.window.holds(rx.date) && !r.window.holds(rx.signedAt)) continue;
    WrapupRx line{.id = rx.id, .isSigned = rx.status == u"signed"};
    for (const Medication& m : decodeMedications(rx.medicationsJson)) line.drugs.append(m.name);
    f.rx.append(line);
  }
  for (const RadiographRow& film : r.rows.films)
    if (r.window.holds(film.captureDate)) f.films.append(filmOf(film));
  for (const ClinicalRecordRow& c : r.rows.chart)
    if (r.window.holds(c.dateRecorded)) f.chart.append(chartLineOf(c, fa));
  {
    // The finding a plan line's completion wrote is that line's work.
    std::vector<ClinicalRecord> live;
    for (const ClinicalRecordRow& c : r.rows.chart) live.push_back(OfflineClinicalRecordRepository::toEntity(c));
    for (const TreatmentPlanItemRow& item : r.rows.items) {
      if (item.status != u"Completed" || !item.completedAt || !r.window.holds(item.completedAt)) continue;
      // Only the id, the procedure code and the tooth are filled in. If findingOfCompletion comes
      // to read another field, it must be set here too.
      TreatmentPlanItem line;
      line.id = item.id;
      line.procedureCode = item.procedureCode;
      if (item.toothNumber) line.toothNumber = int(*item.toothNumber);
      // Needs f.chart filled above; a matching finding recorded outside the window isn't in that
      // list and marks nothing.
      if (const auto done = ToothChartReconciler::findingOfCompletion(line, *item.completedAt, live))
        for (WrapupChartLine& c : f.chart)
          if (c.id == done->id) c.doneBy = item.id;
    }
  }
  for (const ConsentRow& c : r.rows.consents)
    if (r.window.holds(c.createdAt) || r.window.holds(c.signedAt))
      f.consents.append({c.id, c.title, c.status == u"signed"});
  for (const LabCaseRow& lab : r.rows.labs)
    if (r.window.holds(lab.createdAt)) f.labs.append({lab.id, labText(lab, fa), false});
  for (const PathologyCaseRow& p : r.rows.pathology)
    if (r.window.holds(p.createdAt)) f.consults.append({QStringLiteral("patho:") + p.id, pathologyText(p, fa), false});
  for (const EtiologyCaseRow& e : r.rows.etiology)
    if (r.window.holds(e.createdAt)) f.consults.append({QStringLiteral("etio:") + e.id, etiologyText(e, fa), false});
  const QString ownSoap = soapNoteIdFor(record.id);
  for (const ClinicalNoteRow& note : r.rows.notes)
    if (r.window.holds(note.date) && note.id != record.soapNoteId && note.id != ownSoap) f.noteIds.append(note.id);
  // A tooth counts as missing only while the finding has no removedAt.
  for (const ClinicalRecordRow& c : r.rows.chart)
    if (c.conditionCode == u"MISSING" && !c.removedAt) f.missingTeeth.insert(int(c.toothNumber));
  for (const ClinicalProblem& p : r.problems)
    if (p.status != ProblemStatus::resolved) f.openProblems.append(p);
  for (const VisitRecord& rec : r.records) {
    // Unsigned records and this one are passed over. A signed record gives an outcome line even
    // with no outcome set, but a digest line only when its digest has text.
    if (rec.id == record.id || !rec.isSigned()) continue;
    f.earlierOutcomes.append({rec.occurredAt, rec.id, rec.outcome ? code(*rec.outcome) : QString(), rec.summary});
    if (!rec.digest.trimmed().isEmpty()) f.earlierDigests.append({rec.occurredAt, rec.id, rec.digest.trimmed()});
  }
  f.recallMonths = ClinicConfig::instance().recallIntervalMonths;
  if (r.patient) {
    f.noAiAssistant = r.patient->noAiAssistant;
    for (const std::optional<QString>& name : {std::optional(r.patient->firstName), std::optional(r.patient->lastName),
                                               r.patient->preferredName, r.patient->emergencyContactName})
      if (name) f.names.append(*name);
  }
  std::vector<const ClinicalRecordRow*> chartNewest;
  for (const ClinicalRecordRow& c : r.rows.chart) chartNewest.push_back(&c);
  // Newest first; rows with the same date keep the order they were read in. Pointers are sorted so
  // that the rows themselves stay in place.
  std::stable_sort(chartNewest.begin(), chartNewest.end(),
                   [](const auto* a, const auto* b) { return b->dateRecorded.isBefore(a->dateRecorded); });
  for (const ClinicalRecordRow* c : chartNewest) f.chartAll.append(chartLineOf(*c, fa));
  std::vector<const RadiographRow*> filmsNewest;
  for (const RadiographRow& film : r.rows.films) filmsNewest.push_back(&film);
  std::stable_sort(filmsNewest.begin(), filmsNewest.end(),
                   [](const auto* a, const auto* b) { return b->captureDate.isBefore(a->captureDate); });
  for (const RadiographRow* film : filmsNewest) f.filmsAll.append(filmOf(*film));
  co_return f;
}

}  // namespace qiv
