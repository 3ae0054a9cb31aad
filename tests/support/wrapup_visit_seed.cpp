/*
 * Fills a store with one patient's history through plain inserts on the connection it is given.
 * The seed functions and the lambdas inside the writer fill the fields that rows of a kind share,
 * and the writer overrides what makes a row special before inserting it. Rows find each other by
 * the fixed ids of the seed struct and a few literal ids, so an id changed in one place has to
 * change wherever it is quoted, JSON text included. Times fall into four groups: a year before,
 * the earlier visit, the evening before the visit, and minutes counted from the visit's start.
 */
#include "support/wrapup_visit_seed.h"

#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interview_turns_table.h"
#include "data/local/tables/interviews_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/local/tables/visit_records_table.h"
#include "domain/wrapup/wrapup_ids.h"

namespace qiv::test {
namespace {

using S = WrapupVisitSeed;

// Gives a plain booking that nobody has arrived for; the caller overrides the statuses and adds
// the type, plan or arrival before inserting. The end is derived from the start, so the main visit
// at 10:00 with 45 minutes ends at 10:45, which has to agree with end() in the seed struct.
AppointmentRow seedAppointment(const QString& id, const QString& clinic, const DateTime& start, int minutes) {
  AppointmentRow a;
  a.id = id;
  a.patientId = S::patient;
  a.startTime = start;
  a.endTime = start.add(std::chrono::minutes(minutes));
  a.operatoryId = QStringLiteral("Chair 1");
  a.status = QStringLiteral("scheduled");
  a.visitStatus = QStringLiteral("scheduled");
  a.confirmationStatus = QStringLiteral("confirmed");
  a.providerId = S::provider;
  a.clinicId = clinic;
  // Booked a week ahead, so the row is older than the visit it describes.
  a.createdAt = start.subtract(std::chrono::hours(24 * 7));
  a.updatedAt = a.createdAt;
  return a;
}

// Leaves the clinic and the completion time unset: the insert loop in write() adds the clinic, and
// a line with status "Completed" gets its time from the caller. Status and acceptance are separate
// fields, so a line can be "Planned" and "Declined" at once.
TreatmentPlanItemRow seedLine(const QString& plan, const QString& id, const char* code, std::optional<int> tooth,
                              const char* status, const char* acceptance, int visit, double fee, int order) {
  TreatmentPlanItemRow item;
  item.id = id;
  item.planId = plan;
  // A line without a tooth, such as the cleaning of the old plan, keeps the row's default here
  // instead of a made-up number.
  if (tooth) item.toothNumber = *tooth;
  item.procedureCode = QString::fromLatin1(code);
  item.description = QStringLiteral("Line ") + id;
  item.fee = fee;
  item.status = QString::fromLatin1(status);
  item.sequenceOrder = order;
  item.acceptance = QString::fromLatin1(acceptance);
  item.visitNumber = visit;
  item.updatedAt = S::start();
  return item;
}

// The defaults describe a confirmed fact that the patient reported as present. Callers change
// single fields to get the other cases: an absent finding, an unreviewed one, a check, and a
// dentist's result.
InterviewItemRow seedItem(const QString& id, const char* attr, const char* text, const DateTime& at,
                          const QString& clinic) {
  InterviewItemRow item;
  item.id = id;
  item.interviewId = S::interview;
  item.patientId = S::patient;
  item.kind = QStringLiteral("fact");
  item.attr = QString::fromLatin1(attr);
  item.attrKind = QStringLiteral("state");
  item.valueJson = QStringLiteral("{}");
  item.itemText = QString::fromUtf8(text);
  item.polarity = QStringLiteral("present");
  item.weight = 1;
  item.conflictsWithJson = QStringLiteral("[]");
  item.source = QStringLiteral("patient");
  item.sourceRefJson = QStringLiteral("{}");
  item.recordedAt = at;
  item.status = QStringLiteral("confirmed");
  item.settlesJson = QStringLiteral("[]");
  item.createdAt = at;
  item.clinicId = clinic;
  item.updatedAt = at;
  return item;
}

// The sequence number doubles as the minute of the time stamp, so turn 2 is stored at 20:02 and
// the order by time matches the order by number. It therefore has to stay between 0 and 59, and up
// to 12 to fall inside the interview.
InterviewTurnRow seedTurn(const char* id, int seq, const char* kind, const char* payload, const QString& clinic) {
  InterviewTurnRow t;
  t.id = QString::fromLatin1(id);
  t.interviewId = S::interview;
  t.patientId = S::patient;
  t.seq = seq;
  t.role = QStringLiteral("system");
  t.kind = QString::fromLatin1(kind);
  t.payloadJson = QString::fromUtf8(payload);
  t.createdAt = DateTime::local(2025, 2, 27, 20, seq);
  t.clinicId = clinic;
  t.updatedAt = t.createdAt;
  return t;
}

}  // namespace

// Builds the record in memory and stores nothing. The id is computed from the appointment's id, so
// two calls give the same one, and the patient, appointment and provider ids are those that
// write() stores. No clinic is set here.
VisitRecord WrapupVisitSeed::draft() {
  VisitRecord r;
  r.id = visitRecordIdFor(appointment);
  r.patientId = patient;
  r.appointmentId = appointment;
  r.providerId = provider;
  r.occurredAt = start();
  r.visitKind = QStringLiteral("treatment");
  return r;
}

// Opens no transaction itself, so grouping the inserts is up to the caller. The ids are constants,
// which means a second call on the same store would insert the same ids again. Rows of the visit's
// day use inVisit() with 2 to 40 minutes, inside the 45 minute appointment; a new row meant for
// this visit should stay in that range.
void WrapupVisitSeed::write(Connection& c, const QString& clinic) {
  const DateTime yearBefore = DateTime::local(2024, 2, 20, 11, 0);

  PatientRow p;
  p.id = patient;
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Ahmadi");
  // A leap day. On the visit's date, 28 February 2025, the month and day still come before the
  // birthday, so an age counted that way is 32 and not 33.
  p.dateOfBirth = DateTime::local(1992, 2, 29);
  p.sex = QStringLiteral("female");
  p.status = QStringLiteral("active");
  p.preferredName = QStringLiteral("Sari");
  p.emergencyContactName = QStringLiteral("Reza Ahmadi");
  p.clinicId = clinic;
  p.createdAt = yearBefore;
  p.updatedAt = yearBefore;
  c.insert(p);

  AppointmentRow visit = seedAppointment(appointment, clinic, start(), 45);
  // The booking status stays "scheduled" while the visit status moves on to "in_chair"; the two
  // fields are independent.
  visit.visitStatus = QStringLiteral("in_chair");
  visit.arrivedAt = arrived();
  visit.planId = plan;
  // Ties the appointment to the plan lines with visit number 1, the filling and the pulpotomy. The
  // crown has number 2 and the declined line number 3, so they belong to other sessions.
  visit.visitNumber = 1;
  visit.typeCode = QStringLiteral("treatment");
  c.insert(visit);
  AppointmentRow earlier = seedAppointment(earlierAppointment, clinic, earlierVisit(), 30);
  // Here both statuses are moved on, so the earlier visit is finished by either field.
  earlier.status = QStringLiteral("completed");
  earlier.visitStatus = QStringLiteral("checked_out");
  earlier.typeCode = QStringLiteral("exam");
  c.insert(earlier);
  // Booked for the next visit of the plan.
  c.insert(seedAppointment(QStringLiteral("wv-next-appt"), clinic, DateTime::local(2025, 3, 14, 10, 0), 60));

  // Inserts at once, so both plans are in the store before the lines that name them.
  const auto planOf = [&](const QString& id, const char* status, const DateTime& at) {
    TreatmentPlanRow planRow;
    planRow.id = id;
    planRow.patientId = patient;
    planRow.planDate = at;
    planRow.status = QString::fromLatin1(status);
    planRow.createdAt = at;
    planRow.clinicId = clinic;
    planRow.updatedAt = at;
    c.insert(planRow);
  };
  planOf(plan, "Accepted", earlierVisit());
  planOf(oldPlan, "Completed", yearBefore);
  // The lines cover the states a reader has to tell apart: open for this session, completed in
  // this session, open for a later session, declined, and completed long ago under another plan.
  // The filling and the crown share tooth 36, so a tooth number alone does not identify a line.
  TreatmentPlanItemRow filling = seedLine(plan, fillingLine, "D2391", 36, "Planned", "Accepted", 1, 150, 0);
  TreatmentPlanItemRow pulpotomy = seedLine(plan, pulpotomyLine, "D3220", 46, "Completed", "Accepted", 1, 220, 1);
  // 10:20 on the visit's day, the same moment as the charge below.
  pulpotomy.completedAt = inVisit(20);
  TreatmentPlanItemRow crown = seedLine(plan, crownLine, "D2740", 36, "Planned", "Accepted", 2, 800, 2);
  TreatmentPlanItemRow declined = seedLine(plan, declinedLine, "D7140", 18, "Planned", "Declined", 3, 120, 3);
  TreatmentPlanItemRow old = seedLine(oldPlan, oldLine, "D1110", std::nullopt, "Completed", "Accepted", 1, 80, 0);
  old.completedAt = yearBefore;
  // The braced list holds const copies, so the clinic is set on a further copy, and the named
  // variables above keep their empty clinic.
  for (const TreatmentPlanItemRow& item : {filling, pulpotomy, crown, declined, old}) {
    TreatmentPlanItemRow row = item;
    row.clinicId = clinic;
    c.insert(row);
  }
  LedgerEntryRow chargeRow;
  // The charge's id is "tp-" followed by the id of the pulpotomy line, and the amount of 220
  // repeats that line's fee. Change the line's id or fee and the charge has to follow.
  chargeRow.id = charge;
  chargeRow.patientId = patient;
  chargeRow.type = QStringLiteral("charge");
  chargeRow.amount = 220;
  chargeRow.date = inVisit(20);
  chargeRow.description = QStringLiteral("Pulpotomy (46)");
  chargeRow.providerId = provider;
  chargeRow.clinicId = clinic;
  chargeRow.updatedAt = inVisit(20);
  c.insert(chargeRow);

  // The signing time is passed apart from the status, so the two have to be kept in step by the
  // caller: none for today's draft, the prescription's own date for the old signed one.
  const auto prescription = [&](const QString& id, const DateTime& date, const char* medications, const char* status,
                                std::optional<DateTime> signedAt) {
    PrescriptionRow rx;
    rx.id = id;
    rx.patientId = patient;
    rx.date = date;
    rx.medicationsJson = QString::fromUtf8(medications);
    rx.doctorName = QStringLiteral("Dr. Karimi");
    rx.imagesJson = QStringLiteral("[]");
    rx.status = QString::fromLatin1(status);
    rx.signedAt = signedAt;
    rx.clinicId = clinic;
    rx.updatedAt = date;
    c.insert(rx);
  };
  prescription(
      rxToday, inVisit(30),
      R"([{"name":"Amoxicillin 500 mg","dosage":"1 capsule","frequency":"every 8 hours","duration":"7 days"}])",
      "draft", std::nullopt);
  // The frequency is present but empty, so text built from this medication has to cope with a
  // missing middle part.
  prescription(rxOld, yearBefore,
               R"([{"name":"Ibuprofen 400 mg","dosage":"1 tablet","frequency":"","duration":"3 days"}])", "signed",
               yearBefore);

  // The note must not be null, since its first character is read to decide whether there is one.
  // An empty note leaves the row's field at its default.
  const auto film = [&](const QString& id, const char* teeth, const DateTime& at, const char* note) {
    RadiographRow f;
    f.id = id;
    f.patientId = patient;
    f.type = QStringLiteral("periapical");
    f.toothNumbers = QString::fromLatin1(teeth);
    f.source = QStringLiteral("sensor");
    f.captureDate = at;
    if (*note) f.note = QString::fromUtf8(note);
    f.clinicId = clinic;
    f.updatedAt = at;
    c.insert(f);
  };
  // One film can show several teeth: they are stored as a single text, "36, 37", not as a number
  // or JSON list as in other rows.
  film(filmToday, "36, 37", inVisit(5), "deep caries on 36");
  film(filmOld, "46", yearBefore, "");

  // Both chart rows cover the whole tooth and have the status "EXISTING", so what separates
  // today's caries from the missing tooth is the condition and the date.
  const auto chart = [&](const QString& id, int tooth, const char* condition, const char* status, const DateTime& at) {
    ClinicalRecordRow r;
    r.id = id;
    r.patientId = patient;
    r.toothNumber = tooth;
    r.surfaceId = QStringLiteral("WHOLE");
    r.conditionCode = QString::fromLatin1(condition);
    r.status = QString::fromLatin1(status);
    r.dateRecorded = at;
    r.clinicId = clinic;
    r.updatedAt = at;
    c.insert(r);
  };
  chart(chartToday, 36, "CARIES", "EXISTING", inVisit(10));
  chart(chartMissing, 18, "MISSING", "EXISTING", yearBefore);

  ConsentRow consent;
  consent.id = consentToday;
  consent.patientId = patient;
  consent.type = QStringLiteral("treatment");
  consent.title = QStringLiteral("Treatment consent");
  consent.body = QStringLiteral("I consent.");
  // Still a draft, with no signing time set, so the visit holds a consent that is not signed yet.
  consent.status = QStringLiteral("draft");
  consent.createdAt = inVisit(2);
  consent.clinicId = clinic;
  consent.updatedAt = inVisit(2);
  c.insert(consent);

  LabCaseRow lab;
  lab.id = labOld;
  lab.patientId = patient;
  lab.labName = QStringLiteral("Dental Lab North");
  lab.sentDate = yearBefore;
  lab.expectedReturnDate = yearBefore.add(std::chrono::hours(24 * 7));
  lab.status = QStringLiteral("Returned");
  // The blanks around the text are part of the stored value; a comparison with "night guard" holds
  // only after trimming.
  lab.notes = QStringLiteral("  night guard  ");
  lab.createdAt = yearBefore;
  lab.clinicId = clinic;
  lab.updatedAt = yearBefore;
  c.insert(lab);

  PathologyCaseRow patho;
  patho.id = pathologyToday;
  patho.patientId = patient;
  patho.impression = QStringLiteral("benign fibroma");
  patho.clinicId = clinic;
  patho.createdAt = inVisit(25);
  patho.updatedAt = inVisit(25);
  c.insert(patho);

  // Inside this lambda, plan is the text of the note's plan and hides the seed's treatment plan id
  // of the same name.
  const auto note = [&](const QString& id, const DateTime& at, const char* s, const char* plan) {
    ClinicalNoteRow n;
    n.id = id;
    n.patientId = patient;
    n.date = at;
    n.subjective = QString::fromUtf8(s);
    n.plan = QString::fromUtf8(plan);
    n.clinicId = clinic;
    n.updatedAt = at;
    c.insert(n);
  };
  note(noteToday, inVisit(40), "pain on cold, 36", "filling next visit");
  // The old note has an empty subjective part, so its plan is the text there is to show.
  note(noteOld, yearBefore, "", "recall in 6 months");

  PatientAlertRow alertRow;
  alertRow.id = alert;
  alertRow.patientId = patient;
  alertRow.label = QStringLiteral("Penicillin allergy");
  alertRow.severity = QStringLiteral("critical");
  alertRow.createdAt = yearBefore;
  alertRow.clinicId = clinic;
  alertRow.updatedAt = yearBefore;
  c.insert(alertRow);

  // The visit's interview, answered the evening before, its analysis built.
  const DateTime evening = DateTime::local(2025, 2, 27, 20, 0);
  InterviewRow iv;
  iv.id = interview;
  iv.patientId = patient;
  // Links the interview to the visit by appointment, since its own times lie on the day before.
  iv.appointmentId = appointment;
  iv.kind = QStringLiteral("new_problem");
  iv.baseMode = QStringLiteral("full");
  iv.channel = QStringLiteral("link");
  iv.respondent = QStringLiteral("patient");
  iv.recordedVia = QStringLiteral("patient");
  iv.urgency = QStringLiteral("today");
  iv.startedAt = evening;
  iv.endedAt = evening.add(std::chrono::minutes(12));
  iv.budgetJson = QStringLiteral("{}");
  iv.flagsJson = QStringLiteral("[]");
  iv.profilesJson = QStringLiteral("[]");
  iv.contextSnapshotJson = QStringLiteral(R"({"lang":"fa"})");
  iv.structureState = QStringLiteral("done");
  // The raw string needs its own delimiter because the JSON contains a closing bracket followed by
  // a quote, as in (f1)", which would end a plain raw literal. The two pieces join without a gap
  // into one object. The ids under "for" and "against" are those of the two facts inserted below,
  // so renaming a fact breaks the reference.
  static const char* const kAnalysis =
      R"j({"problem":"Cold pain on 36 (f1)","ledger":[{"possibility":"Reversible pulpitis (f1)",)j"
      R"j("for":["wv-fact-cold"],"against":["wv-fact-night"],"would_settle":"a cold test"}]})j";
  iv.interpretationJson = QString::fromUtf8(kAnalysis);
  iv.createdAt = evening;
  iv.clinicId = clinic;
  iv.updatedAt = evening;
  c.insert(iv);
  c.insert(seedItem(QStringLiteral("wv-fact-cold"), "pain.trigger", "Pain with cold drinks on the lower left",
                    evening.add(std::chrono::minutes(3)), clinic));
  InterviewItemRow night = seedItem(QStringLiteral("wv-fact-night"), "pain.night", "Pain at night",
                                    evening.add(std::chrono::minutes(4)), clinic);
  // The text still reads "Pain at night"; the polarity turns it into a denied symptom, so a reader
  // of the text alone would get the opposite meaning.
  night.polarity = QStringLiteral("absent");
  c.insert(night);
  InterviewItemRow ai = seedItem(QStringLiteral("wv-fact-ai"), "pain.duration", "Pain for about two weeks",
                                 evening.add(std::chrono::minutes(6)), clinic);
  // The one item with a run id, and the one left unreviewed, so it can be told apart from the
  // confirmed answers.
  ai.runId = QStringLiteral("wv-run");
  ai.status = QStringLiteral("unreviewed");
  c.insert(ai);
  InterviewItemRow check = seedItem(QStringLiteral("wv-check"), "check.cold", "Cold test on 36",
                                    evening.add(std::chrono::minutes(7)), clinic);
  check.kind = QStringLiteral("check");
  c.insert(check);
  // The result's id is the check's id plus ":result", and both use the attribute "check.cold". Its
  // kind stays "fact", and the blanks around its text are stored as written.
  InterviewItemRow result = seedItem(QStringLiteral("wv-check:result"), "check.cold", "  lingering pain  ",
                                     evening.add(std::chrono::minutes(8)), clinic);
  result.source = QStringLiteral("dentist");
  c.insert(result);
  // The turns belong together through their payloads: the page of turn 2 has the id "p1" in round
  // 1, and the answers of turn 3 name that same page and round.
  c.insert(seedTurn("wv-turn-1", 1, "event", R"({"event":"ai_start"})", clinic));
  c.insert(seedTurn("wv-turn-2", 2, "page", R"({"round":1,"id":"p1"})", clinic));
  c.insert(seedTurn("wv-turn-3", 3, "answers", R"({"round":1,"page":"p1","answers":{}})", clinic));

  // The earlier visit, signed, with the problem it opened.
  VisitRecordRow rec;
  rec.id = earlierRecord;
  rec.patientId = patient;
  rec.appointmentId = earlierAppointment;
  rec.providerId = provider;
  rec.kind = QStringLiteral("visit");
  rec.occurredAt = earlierVisit();
  rec.status = QStringLiteral("signed");
  rec.visitKind = QStringLiteral("exam");
  rec.outcome = QStringLiteral("done");
  rec.problemsJson = QStringLiteral("[]");
  rec.answersJson = QStringLiteral("{}");
  rec.summary = QStringLiteral("36: deep caries");
  // Stored with blanks at both ends, like the lab note, so trimming shows up in a comparison.
  rec.digest = QStringLiteral("  Found deep caries on 36; filling planned.  ");
  rec.digestSource = QStringLiteral("template");
  rec.nextInterviewMode = QStringLiteral("auto");
  rec.postOpCheck = QStringLiteral("auto");
  // Has to match the number of entry() calls below.
  rec.entryCount = 3;
  rec.signedBy = provider;
  rec.signedAt = earlierVisit().add(std::chrono::hours(1));
  rec.createdAt = earlierVisit();
  rec.clinicId = clinic;
  rec.updatedAt = earlierVisit();
  c.insert(rec);
  // Ties its rows to the earlier record and to the problem on tooth 36. The problem's row is
  // inserted after them, so for a moment they name an id that is not in the store yet.
  const auto entry = [&](const char* id, const char* section, const char* kind, const char* text, int inDays) {
    ClinicalEntryRow e;
    e.id = QString::fromLatin1(id);
    e.patientId = patient;
    e.recordId = earlierRecord;
    e.problemId = problem;
    e.section = QString::fromLatin1(section);
    e.kind = QString::fromLatin1(kind);
    e.subjectType = QStringLiteral("tooth");
    e.teethJson = QStringLiteral("[36]");
    e.entryText = QString::fromUtf8(text);
    e.attrsJson = QStringLiteral("[]");
    e.linksJson = QStringLiteral("[]");
    e.citesJson = QStringLiteral("[]");
    e.inDays = inDays;
    e.source = QStringLiteral("doctor_manual");
    e.status = QStringLiteral("confirmed");
    e.createdAt = earlierVisit();
    e.clinicId = clinic;
    e.updatedAt = earlierVisit();
    c.insert(e);
  };
  entry("wv-e-finding", "entry", "finding", "deep caries", 0);
  entry("wv-e-step", "steps", "treatment", "filling on 36", 0);
  entry("wv-e-check", "steps", "check", "cold test next visit", 0);
  ClinicalProblemRow prob;
  prob.id = problem;
  prob.patientId = patient;
  prob.title = QStringLiteral("Caries 36");
  prob.subjectType = QStringLiteral("tooth");
  prob.teethJson = QStringLiteral("[36]");
  prob.status = QStringLiteral("active");
  prob.openedRecordId = earlierRecord;
  // The record that opened the problem is also the last to touch it, so the problem reaches the
  // new visit active and unchanged since.
  prob.lastRecordId = earlierRecord;
  prob.linksJson = QStringLiteral("[]");
  prob.createdAt = earlierVisit();
  prob.clinicId = clinic;
  prob.updatedAt = earlierVisit();
  c.insert(prob);
}

}  // namespace qiv::test
