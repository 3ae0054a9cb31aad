// Opening a visit's wrap-up reads its facts: the seeded full visit of a
// patient with ten years of records (40 visits with their signed records of
// 15 rows, 200 plan lines, 100 prescriptions, 100 films, 200 chart records,
// 50 notes, 20 interviews of 30 items) read by WrapupFactsReader, against
// plain reads of the same rows (each table's rows of the patient, and each
// interview's items and turns). Goals: under 100 ms and under 3 times the
// plain reads. Then the wrap-up state's views over that visit with 60 rows
// and a tree of 40 suggestions, recomputed after one edit as the pages draw
// them, against a plain pass over the same rows: under 2 ms.
#include "bench_record_lists.h"

#include "data/alerts/offline_patient_alert_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/offline_interview_repository.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interview_turns_table.h"
#include "data/local/tables/interviews_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/interview/next_checks.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/assist_rows.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/suggestion_tree.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "support/wrapup_visit_seed.h"

#include <QElapsedTimer>
#include <chrono>

namespace qiv::bench {
namespace {

using Seed = test::WrapupVisitSeed;

// Ten years before the visit, four visits a year.
void writeTenYears(Connection& c, const QString& clinic) {
  const QString patient = Seed::patient;
  for (int v = 0; v < 40; ++v) {
    // Visits fall on the 10th of January, April, July and October at 10:00 local time: v = 0 is 10
    // January 2015, v = 5 is 10 April 2016, v = 39 is 10 October 2024.
    const DateTime at = DateTime::local(2015 + v / 4, 1 + (v % 4) * 3, 10, 10, 0);
    const QString n = QString::number(v);
    AppointmentRow a;
    a.id = QStringLiteral("hist-appt-") + n;
    a.patientId = patient;
    a.startTime = at;
    a.endTime = at.add(std::chrono::minutes(30));
    a.operatoryId = QStringLiteral("Chair 1");
    a.status = QStringLiteral("completed");
    a.visitStatus = QStringLiteral("checked_out");
    a.confirmationStatus = QStringLiteral("confirmed");
    a.clinicId = clinic;
    a.createdAt = at;
    a.updatedAt = at;
    c.insert(a);
    VisitRecordRow r;
    r.id = QStringLiteral("hist-rec-") + n;
    r.patientId = patient;
    r.appointmentId = a.id;
    r.kind = QStringLiteral("visit");
    r.occurredAt = at;
    r.status = QStringLiteral("signed");
    r.outcome = QStringLiteral("done");
    // The JSON columns without content get a valid empty document, an array or an object to suit
    // the column, rather than being left unset.
    r.problemsJson = QStringLiteral("[]");
    r.answersJson = QStringLiteral("{}");
    r.summary = QStringLiteral("visit ") + n;
    r.digest = QStringLiteral("digest of visit ") + n;
    r.nextInterviewMode = QStringLiteral("auto");
    r.postOpCheck = QStringLiteral("auto");
    r.signedAt = at;
    r.createdAt = at;
    r.clinicId = clinic;
    r.updatedAt = at;
    c.insert(r);
    // Rows 4, 9 and 14 are treatment steps and the other twelve are findings; the 40 visits
    // together write 600 of these rows.
    for (int e = 0; e < 15; ++e) {
      ClinicalEntryRow row;
      row.id = r.id + QStringLiteral("-row-") + QString::number(e);
      row.patientId = patient;
      row.recordId = r.id;
      row.section = e % 5 == 4 ? QStringLiteral("steps") : QStringLiteral("entry");
      row.kind = e % 5 == 4 ? QStringLiteral("treatment") : QStringLiteral("finding");
      row.teethJson = QStringLiteral("[36]");
      row.entryText = QStringLiteral("finding %1 of visit %2").arg(e).arg(v);
      row.attrsJson = QStringLiteral("[]");
      row.linksJson = QStringLiteral("[]");
      row.citesJson = QStringLiteral("[]");
      row.ord = e;
      row.source = QStringLiteral("doctor_manual");
      row.status = QStringLiteral("confirmed");
      row.createdAt = at;
      row.clinicId = clinic;
      row.updatedAt = at;
      c.insert(row);
    }
    // Five plan lines and five chart records a visit, on teeth 11 to 15, make 200 of each over the
    // loop. Later visits write the same teeth again, so each tooth gathers 40 of both.
    for (int k = 0; k < 5; ++k) {
      TreatmentPlanItemRow item;
      item.id = QStringLiteral("hist-line-%1-%2").arg(v).arg(k);
      // No patient id is set on the line, only its plan, which is why plainReads takes the plan
      // lines without a patient filter.
      item.planId = Seed::oldPlan;
      item.toothNumber = 11 + k;
      item.procedureCode = QStringLiteral("D2391");
      item.description = QStringLiteral("old filling");
      item.fee = 100;
      item.status = QStringLiteral("Completed");
      item.acceptance = QStringLiteral("Accepted");
      item.visitNumber = v + 1;
      item.completedAt = at;
      item.clinicId = clinic;
      item.updatedAt = at;
      c.insert(item);
      ClinicalRecordRow chart;
      chart.id = QStringLiteral("hist-chart-%1-%2").arg(v).arg(k);
      chart.patientId = patient;
      chart.toothNumber = 11 + k;
      chart.surfaceId = QStringLiteral("O");
      chart.conditionCode = QStringLiteral("FILLING");
      chart.status = QStringLiteral("EXISTING");
      chart.dateRecorded = at;
      chart.clinicId = clinic;
      chart.updatedAt = at;
      c.insert(chart);
    }
    for (int k = 0; k < 5; ++k) {
      PrescriptionRow rx;
      rx.id = QStringLiteral("hist-rx-%1-%2").arg(v).arg(k);
      rx.patientId = patient;
      rx.date = at;
      rx.medicationsJson = QStringLiteral(R"([{"name":"Ibuprofen 400 mg","dosage":"1 tablet"}])");
      rx.doctorName = QStringLiteral("Dr. Karimi");
      rx.imagesJson = QStringLiteral("[]");
      rx.status = QStringLiteral("signed");
      rx.signedAt = at;
      rx.clinicId = clinic;
      rx.updatedAt = at;
      // Only k = 0, 1 and 2 are stored, and the same test guards the films below: three of each a
      // visit, 120 of each over the loop.
      if (k < 3) c.insert(rx);
      RadiographRow film;
      film.id = QStringLiteral("hist-film-%1-%2").arg(v).arg(k);
      film.patientId = patient;
      film.type = QStringLiteral("BW");
      film.toothNumbers = QStringLiteral("16, 17, 46");
      film.source = QStringLiteral("sensor");
      film.captureDate = at;
      film.clinicId = clinic;
      film.updatedAt = at;
      if (k < 3) c.insert(film);
    }
    ClinicalNoteRow note;
    note.id = QStringLiteral("hist-note-") + n;
    note.patientId = patient;
    note.date = at;
    note.subjective = QStringLiteral("check-up ") + n;
    note.plan = QStringLiteral("recall");
    note.clinicId = clinic;
    note.updatedAt = at;
    c.insert(note);
    // Even visits alone get an interview, 20 in all. The continue leaves out the rest of the body,
    // so rows that every visit needs must be written above it.
    if (v % 2 != 0) continue;
    InterviewRow iv;
    iv.id = QStringLiteral("hist-iv-") + n;
    iv.patientId = patient;
    iv.appointmentId = a.id;
    iv.kind = QStringLiteral("recall");
    iv.baseMode = QStringLiteral("full");
    iv.channel = QStringLiteral("link");
    iv.respondent = QStringLiteral("patient");
    iv.recordedVia = QStringLiteral("patient");
    iv.urgency = QStringLiteral("none");
    // Twenty hours before the visit, so for v = 0 it is 14:00 on 9 January. It must be set before
    // the lines below, which copy startedAt into the end, the stamps, the items and the turns.
    iv.startedAt = at.subtract(std::chrono::hours(20));
    iv.endedAt = iv.startedAt;
    iv.budgetJson = QStringLiteral("{}");
    iv.flagsJson = QStringLiteral("[]");
    iv.profilesJson = QStringLiteral("[]");
    iv.createdAt = iv.startedAt;
    iv.clinicId = clinic;
    iv.updatedAt = iv.startedAt;
    c.insert(iv);
    // Each item has its own attr, med.item0 to med.item29, so no two facts of one interview share
    // one; the next interview tells the same 30 again. The 20 interviews hold 600 items.
    for (int k = 0; k < 30; ++k) {
      InterviewItemRow item;
      item.id = iv.id + QStringLiteral("-item-") + QString::number(k);
      item.interviewId = iv.id;
      item.patientId = patient;
      item.kind = QStringLiteral("fact");
      item.attr = QStringLiteral("med.item%1").arg(k);
      item.attrKind = QStringLiteral("state");
      item.valueJson = QStringLiteral("{}");
      item.itemText = QStringLiteral("told fact %1").arg(k);
      item.polarity = QStringLiteral("present");
      item.weight = 1;
      item.conflictsWithJson = QStringLiteral("[]");
      item.source = QStringLiteral("patient");
      item.sourceRefJson = QStringLiteral("{}");
      item.recordedAt = iv.startedAt;
      item.status = QStringLiteral("confirmed");
      item.settlesJson = QStringLiteral("[]");
      item.createdAt = iv.startedAt;
      item.clinicId = clinic;
      item.updatedAt = iv.startedAt;
      c.insert(item);
    }
    // Three turns in order: seq 1 is the ai_start event, 2 a page and 3 the answers, the last two
    // with round 1 in their payload.
    for (int k = 0; k < 3; ++k) {
      InterviewTurnRow t;
      t.id = iv.id + QStringLiteral("-turn-") + QString::number(k);
      t.interviewId = iv.id;
      t.patientId = patient;
      t.seq = k + 1;
      t.role = QStringLiteral("system");
      t.kind = k == 0 ? QStringLiteral("event") : k == 1 ? QStringLiteral("page") : QStringLiteral("answers");
      t.payloadJson = k == 0 ? QStringLiteral(R"({"event":"ai_start"})") : QStringLiteral(R"({"round":1})");
      t.createdAt = iv.startedAt;
      t.clinicId = clinic;
      t.updatedAt = iv.startedAt;
      c.insert(t);
    }
  }
}

// The same rows, read plainly.
qint64 plainReads(Connection& c) {
  const SqlParams byPatient{Seed::patient};
  // Shared by the tables that have both a deleted and a patient_id column. The patient's own row
  // is found by id, and the plan lines by deleted alone.
  const QString live = QStringLiteral("WHERE deleted = 0 AND patient_id = ?");
  // Summing the sizes makes the result depend on every select; the caller adds it to its sink and
  // checks that the sink is above zero.
  qint64 n = 0;
  n += qint64(c.selectRows<PatientsTable>(QStringLiteral("WHERE id = ?"), byPatient).size());
  n += qint64(c.selectRows<AppointmentsTable>(live, byPatient).size());
  n += qint64(c.selectRows<TreatmentPlanItemsTable>(QStringLiteral("WHERE deleted = 0")).size());
  n += qint64(c.selectRows<PrescriptionsTable>(live, byPatient).size());
  n += qint64(c.selectRows<RadiographsTable>(live, byPatient).size());
  n += qint64(c.selectRows<ClinicalRecordsTable>(live, byPatient).size());
  n += qint64(c.selectRows<ClinicalNotesTable>(live, byPatient).size());
  n += qint64(c.selectRows<VisitRecordsTable>(live, byPatient).size());
  n += qint64(c.selectRows<ClinicalEntriesTable>(live, byPatient).size());
  // One select for the interviews and two more for each of them, so the 20 of the history add 40
  // selects. Items and turns are matched by interview alone, without the deleted filter.
  for (const InterviewRow& iv : c.selectRows<InterviewsTable>(live, byPatient)) {
    n += qint64(c.selectRows<InterviewItemsTable>(QStringLiteral("WHERE interview_id = ?"), {iv.id}).size());
    n += qint64(c.selectRows<InterviewTurnsTable>(QStringLiteral("WHERE interview_id = ?"), {iv.id}).size());
  }
  return n;
}

// The read facts with 60 rows of every section and kind, an analysis with
// five questions and a prepare run of 40 suggestions, ten of them ticked.
VisitWrapupState largeVisitState(WrapupFacts facts, VisitRecord record, WrapupCatalog catalog) {
  VisitWrapupState state;
  state.loading = false;
  // Held by shared pointer, so the copy of the state made for each edit shares the facts and does
  // not copy the long history.
  state.facts = std::make_shared<WrapupFacts>(std::move(facts));
  state.catalog = std::move(catalog);
  static const char* const kinds[] = {"finding", "diagnosis", "procedure", "prescription", "test"};
  static const EntrySection sections[] = {EntrySection::entry, EntrySection::entry,    EntrySection::entry,
                                          EntrySection::entry, EntrySection::steps,    EntrySection::asks,
                                          EntrySection::care,  EntrySection::followUps};
  // Five kinds and eight sections have no common factor, so rows 0 to 39 meet all 40 index pairs
  // and rows 40 to 59 repeat the first 20. Row 13 is a prescription under asks: 13 % 5 = 3 and 13
  // % 8 = 5.
  for (int i = 0; i < 60; ++i) {
    ClinicalEntry row;
    row.id = QStringLiteral("bench-row-%1").arg(i);
    row.patientId = record.patientId;
    row.recordId = record.id;
    row.kind = QString::fromLatin1(kinds[i % 5]);
    row.section = sections[i % 8];
    row.text = QStringLiteral("row %1 of the visit, with some words").arg(i);
    row.subject.type = SubjectType::tooth;
    row.subject.teeth = {36 + i % 3};
    row.ord = i;
    row.links = {QStringLiteral("plan:bench-%1").arg(i)};
    state.rows.append(std::move(row));
  }
  Json nodes = Json::array();
  static const char* const groups[] = {"exam", "diagnosis", "work", "prescription", "next", "patient"};
  for (int i = 0; i < 40; ++i) {
    // Every fourth node is a child of the one just before it: n3 of n2, n7 of n6, ten in all. Its
    // group is worked out from the parent's index, so both land in the same one: n3 takes 2 % 6,
    // "work", as n2 does.
    const bool child = i % 4 == 3;
    nodes.push_back({{"id", QStringLiteral("n%1").arg(i).toStdString()},
                     {"group", groups[(child ? i - 1 : i) % 6]},
                     {"kind", child ? "value" : "check"},
                     {"label", QStringLiteral("suggestion %1").arg(i).toStdString()},
                     {"parent", child ? QStringLiteral("n%1").arg(i - 1).toStdString() : std::string()},
                     {"teeth", Json::array({36})}});
  }
  VisitWrapupRun prepare;
  prepare.id = QStringLiteral("bench-prepare");
  prepare.recordId = record.id;
  prepare.stage = WrapupStage::prepare;
  prepare.status = QStringLiteral("done");
  prepare.seq = 1;
  prepare.output = {{"brief", Json::array()}, {"nodes", nodes}};
  Json questions = Json::array();
  for (int i = 0; i < 5; ++i)
    questions.push_back(
        {{"id", QStringLiteral("q%1").arg(i).toStdString()}, {"ask", "a question?"}, {"severity", "safety"}});
  // Copied once prepare is filled, so both runs share record, status and seq; only id, stage and
  // output are replaced. A field set on prepare after this line would not reach analyze.
  VisitWrapupRun analyze = prepare;
  analyze.id = QStringLiteral("bench-analyze");
  analyze.stage = WrapupStage::analyze;
  analyze.output = {{"questions", questions}};
  state.runs = {prepare, analyze};
  NodePicks picks;
  // Steps of four tick n0, n4 and so on up to n36. No child is among them, as children have i % 4
  // == 3.
  for (int i = 0; i < 40; i += 4) picks.append({QStringLiteral("n%1").arg(i), QString()});
  record.answers = record.answers.withPicks(prepare.id, picks);
  // The record is moved only now, because the rows, the runs and the picks above still read or
  // change it.
  state.record = std::move(record);
  return state;
}

// What the three pages read of a state.
qint64 drawnViews(const VisitWrapupState& s, const DateTime& now) {
  const ProcedureCatalog& procedures = ProcedureCatalog::builtIn();
  // The sum has no meaning of its own: it makes each view's result count towards the returned
  // value, so that none can be skipped as unused.
  qint64 n = s.live().size() + s.kept().size() + s.work().size() + s.asks().size() + s.treeRows().size();
  n += s.warnings().size() + s.openRed().size() + s.events().size() + s.droppedEvents().size();
  n += s.offeredQuick().size() + s.syncItems(now, procedures).size() + qint64(s.checkSuggestions(procedures).size());
  n += s.workTeeth().size() + qint64(s.coveredGroups().size()) + s.narrative().text().size();
  n += s.digest() ? s.digest()->text.size() : 0;
  n += s.outcome() ? 1 : 0;
  n += s.hasTicks() + s.analysisStale() + s.markVisitDone(now) + (s.mode() == WrapupMode::assisted);
  return n;
}

// Two measurements share one seeded device. The first times the reader against plainReads; the
// second takes facts from the same reader, builds the large state from them and times drawnViews
// on edited copies. Both pass only if sink ends above zero.
void wrapupFactsRead() {
  RecordListBench bench(10);
  BenchDevice& device = bench.device;
  const QString clinic = bench.clinic();
  bench.write([clinic](Connection& c) {
    Seed::write(c, clinic);
    writeTenYears(c, clinic);
  });
  OfflineInterviewRepository interviews(*device.db, *device.engine, device.session);
  OfflineVisitWrapupRepository wrapups(*device.db, *device.engine, device.session, *device.permissions);
  OfflineIntakeFormRepository intakes(*device.db, *device.engine, device.session, *device.permissions);
  RxSafetySources safety;
  AppDatabase* db = device.db.get();
  // A coroutine lambda reads its captures from the lambda object, so that object has to stay alive
  // while a read is running; the id comes by value and lives in the coroutine's own frame.
  safety.patient = [&device](QString id) -> QCoro::Task<std::optional<Patient>> {
    co_return co_await device.patients->getPatientById(id);
  };
  safety.intakeForms = [&intakes](QString id) -> QCoro::Task<QList<IntakeForm>> {
    co_return co_await intakes.getFormsForPatient(id);
  };
  safety.alerts = [db](QString id) -> QCoro::Task<QList<PatientAlert>> {
    co_return co_await db->run([id](Connection& c) { return OfflinePatientAlertRepository::liveAlerts(c, id); });
  };
  // The reader's clock is pinned to a moment of the seeded visit, the same as now further down, so
  // the facts do not depend on the day the bench is run.
  WrapupFactsReader reader(*device.db, interviews, wrapups, intakes, safety, nullptr, [] { return Seed::inVisit(50); });
  const VisitRecord record = Seed::draft();
  bool steady = true;
  qint64 sink = 0;
  const Paired paired = interleaveBothSpans(
      15,
      [&] {
        QElapsedTimer clock;
        clock.start();
        const WrapupFacts facts = runTask(reader.read(record, false), std::chrono::minutes(1));
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // Checked after the span is taken, so the check is not timed. One round with wrong facts
        // turns steady false for good, and the report then fails however fast the reads were.
        steady = steady && facts.doneToday.size() == 1 && facts.history.size() > 500 && facts.carryOver;
        return seconds;
      },
      [&] {
        QElapsedTimer clock;
        clock.start();
        // The plain reads go through the database's run and runTask as well, so the baseline
        // carries the cost of handing work to the store.
        sink += runTask(device.db->run([](Connection& c) { return plainReads(c); }), std::chrono::minutes(1));
        return double(clock.nsecsElapsed()) / 1e9;
      });
  report({QStringLiteral("wrap-up facts of a visit over ten years of records"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 100 ms and < 3x the plain reads"),
          steady && sink > 0 && paired.subject.median < 0.1 && paired.ratio.median < 3});

  // One more read, untimed, supplies the facts. The state stays const, and each round below works
  // on its own copy.
  const VisitWrapupState state = largeVisitState(runTask(reader.read(record, false), std::chrono::minutes(1)), record,
                                                 runTask(WrapupCatalogLoader().load()));
  const DateTime now = Seed::inVisit(50);
  int edit = 0;
  // Both sides time the same edit: a copy of the state with one row's text changed.
  const auto edited = [&] {
    // Each call starts from the untouched state, so the dots never pile up: a copy has one row
    // with one extra dot. The counter is shared by both sides and goes through the 60 rows in
    // turn, with call 60 back on row 0.
    VisitWrapupState next = state;
    next.rows[edit++ % next.rows.size()].text += u'.';
    return next;
  };
  const Paired views = interleaveBothSpans(
      200,
      [&] {
        QElapsedTimer clock;
        clock.start();
        sink += drawnViews(edited(), now);
        return double(clock.nsecsElapsed()) / 1e9;
      },
      [&] {
        QElapsedTimer clock;
        clock.start();
        const VisitWrapupState next = edited();
        qint64 n = 0;
        // Visits each row once and adds its section as a number and the length of its text, with
        // no grouping, sorting or rules; deleted rows add nothing.
        for (const ClinicalEntry& row : next.rows) n += row.deleted ? 0 : qint64(row.section) + row.text.size();
        sink += n;
        return double(clock.nsecsElapsed()) / 1e9;
      });
  report({QStringLiteral("wrap-up views after one edit, 60 rows and 40 suggestions"), millis(views.subject),
          millis(views.baseline), ratioText(views.ratio), QStringLiteral("< 2 ms"),
          sink > 0 && views.subject.median < 0.002});
  // Stays last: the reader and the repositories work on the bench's device up to here.
  bench.stop();
}
QIV_BENCH_GOAL(wrapupFactsRead);

}  // namespace
}  // namespace qiv::bench
