/*
 * Collects one patient's record through a set of read callbacks, either into the inputs of the
 * context pack or to find past visits without a trace. gather starts its independent reads
 * together, then takes their answers and starts the reads that depend on them, and builds the pack
 * last. unrecordedVisitsFor reads one source after another and gives up early when a main one
 * fails. Both go through guardedRead, which turns an exception into an empty optional; gather also
 * collects the failed source names in a set shared by its reads. The factories at the end bind the
 * callbacks to repositories.
 */
#include "data/interview/interview_context_gatherer.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/worker_run.h"
#include "data/appointments/appointment_repository.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/visit_rules.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/dental_constants.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/interview/context_pack.h"
#include "domain/interview/interview_repository.h"
#include "domain/interview/next_checks.h"
#include "domain/interview/unrecorded_visits.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_wrapup_repository.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace qiv {

namespace {

// Matches on the plan and, when the appointment has a visit number, on that too. An appointment
// for visit 2 matches only the plan's lines of visit 2; one without a number matches every line of
// the plan, and one without a plan matches nothing.
bool sameVisit(const TreatmentPlanItem& item, const Appointment& a) {
  return item.planId == a.planId && (!a.visitNumber || item.visitNumber == *a.visitNumber);
}

// Builds the digests of the visits that count, newest first. The lists are taken by value so that
// they live in the coroutine across its waits; wrapups is a reference, so the caller must keep it
// alive until the task is done.
QCoro::Task<std::vector<PackDigest>> digestsOf(
    const InterviewContextSources::Wrapups& wrapups,
    std::optional<InterviewContextSources::Read<QList<VisitNote>>> visitNotes, QList<VisitRecord> records,
    QList<ClinicalEntry> entries, QList<Appointment> appointments, bool fa, DateTime now) {
  QHash<QString, Appointment> byId;
  for (const Appointment& a : appointments) byId.insert(a.id, a);
  // Gives null when the record names no appointment or one that is not in the list. The pointer
  // leads into byId, which must not change after this.
  const auto appointmentOf = [&](const VisitRecord& r) -> const Appointment* {
    const auto it = r.appointmentId ? byId.constFind(*r.appointmentId) : byId.cend();
    return it == byId.cend() ? nullptr : &*it;
  };
  const auto timeOf = [&](const VisitRecord& r) {
    const Appointment* a = appointmentOf(r);
    return recordTime(r, a ? std::optional<DateTime>(a->startTime) : std::nullopt);
  };
  // The sort is stable, so records with the same time keep the order in which they were read.
  std::stable_sort(records.begin(), records.end(),
                   [&](const VisitRecord& a, const VisitRecord& b) { return timeOf(a).isAfter(timeOf(b)); });
  std::vector<PackDigest> out;
  for (const VisitRecord& r : records) {
    const Appointment* a = appointmentOf(r);
    if (!visitCounts(r, a ? std::optional<QString>(a->status) : std::nullopt, now,
                     a ? std::optional<DateTime>(a->startTime) : std::nullopt,
                     a ? std::optional<QString>(a->visitStatus) : std::nullopt))
      continue;
    QList<VisitNote> notes;
    QList<ClinicalEntry> rows;
    QList<VisitWrapupRun> runs;
    // A signed record takes its rows from the entries already read and needs no further read, and
    // its digest gets no notes or runs. An unsigned one has its notes, entries and runs read here,
    // record by record.
    if (r.isSigned()) {
      for (const ClinicalEntry& e : entries)
        if (e.recordId == r.id) rows.append(e);
    } else {
      // These reads have no guard of their own. If one throws, the whole task ends and the
      // caller's guard around it drops every digest, not just this record's.
      if (visitNotes) notes = co_await (*visitNotes)(r.id);
      rows = co_await wrapups.entriesFor(r.id);
      runs = co_await wrapups.runsFor(r.id);
    }
    const VisitDigest digest = visitDigest(fa, notes, r, rows, runs);
    if (digest.isEmpty()) continue;
    // The next step, when there is one, goes on a line of its own below the digest's text.
    out.push_back(PackDigest{timeOf(r), digest.nextStep.isEmpty() ? digest.text : digest.text + u'\n' + digest.nextStep,
                             r.isSigned()});
  }
  co_return out;
}

}  // namespace

// text_ is built from source_, not from the parameter, which has been moved from by then. This
// relies on source_ being declared before text_ in the class. The bytes are stored so that the
// pointer what() returns stays valid as long as the object.
ContextReadFailure::ContextReadFailure(QString source, QString errorType)
    : source_(std::move(source)),
      text_((QStringLiteral("context_source_failed:") + source_ + QStringLiteral(" (") + errorType + u')').toUtf8()) {}

void InterviewContextGatherer::logContextReadFailure(const QString& source, const std::exception_ptr& error) {
  const QString message = QStringLiteral("context_source_failed:") + source;
  // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer throws nothing
  // and an exception outside std::exception is swallowed; both fall through to the "unknown" entry
  // below.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    AppLogger::failure(QStringLiteral("InterviewContext"), message, ContextReadFailure(source, errorTypeName(e)), {},
                       &e);
    return;
  } catch (...) {
  }
  AppLogger::failure(QStringLiteral("InterviewContext"), message,
                     ContextReadFailure(source, QStringLiteral("unknown")));
}

InterviewContextGatherer::InterviewContextGatherer(InterviewContextSources sources) : sources_(std::move(sources)) {}

// An unset callback is tested for first because calling an empty std::function throws.
std::optional<DateTime> InterviewContextGatherer::lastSynced() const {
  return sources_.lastSynced ? sources_.lastSynced() : std::nullopt;
}

QCoro::Task<Json> InterviewContextGatherer::gather(std::optional<Appointment> appointment, bool fa, InterviewKind kind,
                                                   DateTime now, QString patientId,
                                                   QList<AppointmentType> appointmentTypes) {
  // Each read below writes its source name here through a pointer when it fails, so the set must
  // stay in place until the last one has been awaited.
  std::set<QString> unread;
  const auto read = [&](const char* source, auto body) {
    return guardedRead(QString::fromLatin1(source), body, &unread);
  };
  const InterviewContextSources& s = sources_;

  ContextPackInputs in;
  in.fa = fa;
  in.kind = kind;
  in.now = now;
  // Every read that needs nothing of another is asked for at once (a task
  // starts when made): the store works through them back to back instead of
  // waiting, read after read, for this loop to take each answer and ask for
  // the next. They are taken below in the pack's order.
  const std::optional<InterviewContextSources::Wrapups> wrapups =
      s.wrapups ? s.wrapups() : std::optional<InterviewContextSources::Wrapups>();
  auto plansRead = read("plan", [&] { return s.plans(patientId); });
  auto interviewsRead = read("interviews", [&] { return s.interviews(patientId); });
  // Stays empty without the wrap-up store. The missing part is then simply left out and not named
  // as unread, since no read failed.
  std::optional<QCoro::Task<std::optional<QList<VisitRecord>>>> recordsRead;
  if (wrapups) recordsRead.emplace(read("visit_records", [&] { return wrapups->recordsForPatient(patientId); }));
  auto appointmentsRead = read("visits", [&] { return s.appointments(patientId); });
  auto intakeRead = read("intake", [&] { return s.latestIntake(patientId); });
  auto alertsRead = read("alerts", [&] { return s.alerts(patientId); });
  auto chartRead = read("chart", [&] { return s.chart(patientId); });
  auto notesRead = read("notes", [&] { return s.notes(patientId); });
  auto rxRead = read("rx", [&] { return s.prescriptions(patientId); });
  auto labRead = read("lab", [&] { return s.labCases(patientId); });
  auto filmsRead = read("films", [&] { return s.films(patientId); });

  // A plan's lines and an interview's items, all asked for at once too.
  std::vector<QCoro::Task<std::optional<std::vector<TreatmentPlanItem>>>> lineReads;
  // Each read gets its own copy of the plan's id, because the list of plans is a temporary that is
  // gone after this loop while the reads may still be running. A failed plan list gives no lines.
  for (const TreatmentPlan& plan : (co_await plansRead).value_or(std::vector<TreatmentPlan>{}))
    lineReads.push_back(read("plan", [&s, id = plan.id] { return s.planItems(id); }));
  // Awaited in the order of the plans, so the lines come out in that order whichever read finishes
  // first.
  for (auto& lines : lineReads)
    for (TreatmentPlanItem& item : (co_await lines).value_or(std::vector<TreatmentPlanItem>{}))
      in.planItems.push_back(std::move(item));
  // The lines still to be done at this appointment: those of its visit, without the completed
  // ones. An appointment outside a plan leaves the list empty.
  if (appointment && appointment->planId)
    for (const TreatmentPlanItem& item : in.planItems)
      if (sameVisit(item, *appointment) && item.status != u"Completed") in.todaysItems.push_back(item);

  std::vector<QCoro::Task<std::optional<std::vector<InterviewItem>>>> itemReads;
  for (const Interview& interview : (co_await interviewsRead).value_or(std::vector<Interview>{}))
    itemReads.push_back(read("interviews", [&s, id = interview.id] { return s.interviewItems(id); }));
  for (auto& items : itemReads)
    for (InterviewItem& item : (co_await items).value_or(std::vector<InterviewItem>{}))
      in.earlierItems.push_back(std::move(item));

  // The records of this very appointment are left out, as the pack is about what came before. A
  // record tied to no appointment stays, and without an appointment all of them stay.
  if (recordsRead) {
    for (VisitRecord& r : (co_await *recordsRead).value_or(QList<VisitRecord>{}))
      if (!appointment || r.appointmentId != appointment->id) in.records.append(std::move(r));
    // With no earlier record left, neither the signed entries nor the problems are asked for. When
    // they are, both reads start before either is awaited.
    if (!in.records.isEmpty()) {
      auto entriesRead = read("visit_records", [&] { return wrapups->signedEntriesForPatient(patientId); });
      auto problemsRead = read("problems", [&] { return wrapups->problemsFor(patientId); });
      in.entries = (co_await entriesRead).value_or(QList<ClinicalEntry>{});
      in.problems = (co_await problemsRead).value_or(QList<ClinicalProblem>{});
    }
  }
  in.appointments = (co_await appointmentsRead).value_or(QList<Appointment>{});
  // Has to come after the records, entries and appointments are filled in, since the digests are
  // made from them. They are passed as copies, so the inputs stay whole for the pack.
  if (wrapups) {
    const auto visitNotes = s.visitNotes ? s.visitNotes() : std::nullopt;
    in.digests = (co_await read("digests", [&] {
                   return digestsOf(*wrapups, visitNotes, in.records, in.entries, in.appointments, fa, now);
                 })).value_or(std::vector<PackDigest>{});
  }
  // The outer optional is empty when the read failed, the inner one when the patient has no form.
  // Both end as none here; only the unread set tells them apart.
  in.intakeForm = (co_await intakeRead).value_or(std::nullopt);
  in.alerts = (co_await alertsRead).value_or(QList<PatientAlert>{});
  {
    std::vector<ClinicalRecord> chart = (co_await chartRead).value_or(std::vector<ClinicalRecord>{});
    in.chart.reserve(qsizetype(chart.size()));
    for (ClinicalRecord& r : chart) in.chart.append(std::move(r));
  }
  in.notes = (co_await notesRead).value_or(QList<ClinicalNote>{});
  in.prescriptions = (co_await rxRead).value_or(QList<Prescription>{});
  in.labCases = (co_await labRead).value_or(QList<LabCase>{});
  in.films = (co_await filmsRead).value_or(QList<Radiograph>{});

  // Without a catalog callback a default-constructed one stands in, so the name lookup below can
  // run without a test.
  const ProcedureCatalog catalog = s.procedureCatalog ? s.procedureCatalog() : ProcedureCatalog();
  if (appointment) {
    in.appointmentNote = appointment->notes;
    if (const std::optional<AppointmentType> type = appointmentTypeFor(appointment->typeCode, appointmentTypes))
      in.visitType = type->name(fa);
  }
  in.syncedAt = lastSynced();
  // The set is moved only now, after the last read that could still add a name to it.
  in.unread = std::move(unread);
  // The three lookups capture by value because they travel with the inputs to another thread. They
  // differ on an unknown code: this one gives the code back, typeLabel gives an empty text and
  // procedureName gives none.
  in.conditionLabel = [fa](const QString& code) {
    const ToothConditionDef* c = DentalConstants::conditionByCode(code);
    return c ? (fa ? c->labelFa : c->labelEn) : code;
  };
  in.typeLabel = [fa, appointmentTypes](const QString& code) {
    const std::optional<AppointmentType> type = appointmentTypeFor(code, appointmentTypes);
    return type ? type->name(fa) : QString();
  };
  in.procedureName = [fa, catalog](const QString& code) -> std::optional<QString> {
    const std::optional<DentalProcedure> p = catalog.byCode(code);
    if (!p) return std::nullopt;
    return fa ? p->nameFa : p->nameEn;
  };
  // The pack must be built before the next step moves the inputs away.
  Json pack = buildContextPack(in);
  // A long record's inputs are let go of on a worker, not on the screen's loop.
  releaseOnWorker(std::move(in));
  co_return std::move(pack);
}

QCoro::Task<std::vector<UnrecordedVisit>> InterviewContextGatherer::unrecordedVisitsFor(
    std::optional<QString> appointmentId, bool fa, DateTime now, QString patientId, std::optional<DateTime> answeredAt,
    QList<AppointmentType> types) {
  // No unread set is passed here, so a failed read is logged and shows up only as an empty
  // optional.
  const auto read = [](const char* source, auto body) { return guardedRead(QString::fromLatin1(source), body); };
  const InterviewContextSources& s = sources_;
  const std::optional<InterviewContextSources::Wrapups> wrapups =
      s.wrapups ? s.wrapups() : std::optional<InterviewContextSources::Wrapups>();
  const std::optional<QList<Appointment>> appointments =
      co_await read("visits", [&] { return s.appointments(patientId); });
  if (!appointments || !wrapups) co_return {};
  QList<Appointment> candidates;
  // Without an appointment id the first test holds for every appointment, so only visitHappened
  // decides.
  for (const Appointment& a : *appointments)
    if (a.id != appointmentId && visitHappened(a, now)) candidates.append(a);
  if (candidates.isEmpty()) co_return {};

  // Each of the reads from here to the chart ends the search when it fails. Going on without one
  // could make a visit look unrecorded when its trace is in the part that was not read.
  const auto records = co_await read("visit_records", [&] { return wrapups->recordsForPatient(patientId); });
  if (!records) co_return {};
  const auto plans = co_await read("plan", [&] { return s.plans(patientId); });
  if (!plans) co_return {};
  const auto notes = co_await read("notes", [&] { return s.notes(patientId); });
  if (!notes) co_return {};
  const auto prescriptions = co_await read("rx", [&] { return s.prescriptions(patientId); });
  if (!prescriptions) co_return {};
  const auto chart = co_await read("chart", [&] { return s.chart(patientId); });
  if (!chart) co_return {};
  // Unlike the sources above, a plan whose lines cannot be read does not end the search; it counts
  // as a plan without lines.
  QHash<QString, std::vector<TreatmentPlanItem>> itemsByPlan;
  for (const TreatmentPlan& plan : *plans)
    itemsByPlan.insert(
        plan.id,
        (co_await read("plan", [&] { return s.planItems(plan.id); })).value_or(std::vector<TreatmentPlanItem>{}));

  const auto visitNotes = s.visitNotes ? s.visitNotes() : std::nullopt;
  QSet<QString> recordedIds;
  // Finds the appointments whose visit record holds something. A record that is deleted or tied to
  // no appointment is passed over.
  for (const VisitRecord& r : *records) {
    if (r.deleted || !r.appointmentId) continue;
    // A signature or a narrative that is more than blanks settles it without a read; only the
    // other records have their entries, notes and runs looked up.
    bool counts = r.isSigned() || !r.narrative.trimmed().isEmpty();
    if (!counts) {
      const QList<ClinicalEntry> entries =
          (co_await read("visit_records", [&] { return wrapups->entriesFor(r.id); })).value_or(QList<ClinicalEntry>{});
      QList<VisitNote> theNotes;
      if (visitNotes)
        theNotes = (co_await read("visit_records", [&] { return (*visitNotes)(r.id); })).value_or(QList<VisitNote>{});
      const QList<VisitWrapupRun> runs =
          (co_await read("visit_records", [&] { return wrapups->runsFor(r.id); })).value_or(QList<VisitWrapupRun>{});
      // Deleted entries and notes are no trace, whereas one run of any kind is enough.
      counts = std::any_of(entries.begin(), entries.end(), [](const ClinicalEntry& e) { return !e.deleted; }) ||
               std::any_of(theNotes.begin(), theNotes.end(), [](const VisitNote& n) { return !n.deleted; }) ||
               !runs.isEmpty();
    }
    if (counts) recordedIds.insert(*r.appointmentId);
  }
  // Both sides of the comparison below go through this key, so a note written in the evening and a
  // visit in the morning of the same clinic day match.
  const auto clinicDay = [](const DateTime& at) { return FollowUpCatalog::dayKey(ClinicClock::dayOf(at)); };
  // These three kinds of record are matched by day and not by appointment. If a patient had two
  // visits on one day, a single note on that day marks both as recorded.
  QSet<QString> recordedDays;
  for (const ClinicalNote& n : *notes) recordedDays.insert(clinicDay(n.date));
  for (const Prescription& p : *prescriptions) recordedDays.insert(clinicDay(p.date));
  for (const ClinicalRecord& c : *chart) recordedDays.insert(clinicDay(c.dateRecorded));

  // A failed read and a store without a first record both give none, and the loop further down may
  // then supply the start.
  std::optional<DateTime> recordingStart =
      (co_await read("visit_records", [&] { return wrapups->firstRecordedAt(); })).value_or(std::nullopt);
  // A visit has a trace if its own record counts, if something was written on its day, or if a
  // line of its planned visit is completed. The cheap lookups come first. A plan id that is not in
  // the hash gives an empty list and so no trace.
  const auto recorded = [&](const Appointment& a) {
    if (recordedIds.contains(a.id)) return true;
    if (recordedDays.contains(clinicDay(a.startTime))) return true;
    if (!a.planId) return false;
    const std::vector<TreatmentPlanItem> items = itemsByPlan.value(*a.planId);
    return std::any_of(items.begin(), items.end(), [&](const TreatmentPlanItem& item) {
      return sameVisit(item, a) && item.status == u"Completed";
    });
  };
  // Moves the start of recording back to the earliest candidate with a trace. If the store's first
  // record is of 10 March and visits of 1 February and 20 January have traces, the start becomes
  // 20 January. With no start known, the first such visit sets it and earlier ones pull it back.
  for (const Appointment& a : candidates)
    if (recorded(a) && (!recordingStart || a.startTime.isBefore(*recordingStart))) recordingStart = a.startTime;

  std::vector<UnrecordedVisit> out;
  for (const Appointment& a : unrecordedVisits(answeredAt, recordingStart, now, recorded, candidates)) {
    // The label begins with the clinic's day of the visit, and the type's name is added only when
    // the appointment has a type code that is found. The planned texts start empty and are filled
    // below.
    UnrecordedVisit v{a.id, a.startTime, AppDate::formatFor(ClinicClock::dayOf(a.startTime), fa, false), {}};
    if (a.typeCode && !a.typeCode->isEmpty())
      if (const std::optional<AppointmentType> type = appointmentTypeFor(a.typeCode, types))
        v.label += (fa ? QStringLiteral("، ") : QStringLiteral(", ")) + type->name(fa);
    if (a.planId)
      for (const TreatmentPlanItem& item : itemsByPlan.value(*a.planId)) {
        if (!sameVisit(item, a)) continue;
        QString text = item.description;
        // The region is added only for a valid FDI tooth number; otherwise the line's description
        // stands alone.
        if (item.toothNumber && isFdiTooth(*item.toothNumber))
          text += QStringLiteral(" — ") + NextChecksBook::toothRegion(*item.toothNumber, fa);
        v.planned.push_back(text);
      }
    out.push_back(std::move(v));
  }
  co_return out;
}

// Each callback captures the repository itself, because the members of st are references, so it
// does not matter that st ends with this call. The repositories must outlive the returned sources.
// The four optional callbacks stay empty, which is why their users test them before calling.
InterviewContextSources InterviewContextSources::of(Stores st) {
  InterviewContextSources s;
  s.plans = [&r = st.plans](QString id) { return r.getPlansForPatient(std::move(id)); };
  s.planItems = [&r = st.plans](QString id) { return r.getItemsForPlan(std::move(id)); };
  s.interviews = [&r = st.interviews](QString id) { return r.getForPatient(std::move(id)); };
  s.interviewItems = [&r = st.interviews](QString id) { return r.getItems(std::move(id)); };
  s.appointments = [&r = st.appointments](QString id) { return r.getAppointmentsForPatient(std::move(id)); };
  s.latestIntake = [&r = st.intake](QString id) { return r.getLatestForPatient(std::move(id)); };
  s.alerts = [&r = st.alerts](QString id) { return r.getAlertsForPatient(std::move(id)); };
  s.chart = [&r = st.chart](QString id) { return r.getRecordsForPatient(std::move(id)); };
  s.notes = [&r = st.notes](QString id) { return r.getNotesForPatient(std::move(id)); };
  s.prescriptions = [&r = st.prescriptions](QString id) { return r.getPrescriptionsForPatient(std::move(id)); };
  s.labCases = [&r = st.labCases](QString id) { return r.getLabCasesForPatient(std::move(id)); };
  s.films = [&r = st.films](QString id) { return r.getRadiographsForPatient(std::move(id)); };
  return s;
}

// The callbacks hold a reference to the repository, which must therefore outlive every copy of the
// returned value.
InterviewContextSources::Wrapups InterviewContextSources::of(VisitWrapupRepository& r) {
  Wrapups w;
  w.recordsForPatient = [&r](QString id) { return r.recordsForPatient(std::move(id)); };
  w.signedEntriesForPatient = [&r](QString id) { return r.signedEntriesForPatient(std::move(id)); };
  w.problemsFor = [&r](QString id) { return r.problemsFor(std::move(id)); };
  w.entriesFor = [&r](QString id) { return r.entriesFor(std::move(id)); };
  w.runsFor = [&r](QString id) { return r.runsFor(std::move(id)); };
  w.firstRecordedAt = [&r] { return r.firstRecordedAt(); };
  return w;
}

InterviewContextSources::Read<QList<VisitNote>> InterviewContextSources::of(VisitNoteRepository& r) {
  return [&r](QString id) { return r.notesFor(std::move(id)); };
}

}  // namespace qiv
