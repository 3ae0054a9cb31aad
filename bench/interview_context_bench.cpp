/*
 * Times how long one patient's long record takes to become an interview context pack, and judges
 * it against reading the same rows directly. GatherDevice fills an encrypted store, nearly all of
 * it through the app's own repositories, then hands those repositories to an
 * InterviewContextGatherer. gatherTenYears runs the gatherer and plainRead in alternating turns
 * over that one filled store, which neither side changes. Line and row counts are kept beside the
 * times, so a quick run that read too little does not pass. The fill has to be complete before the
 * first timed turn.
 */
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/interview/interview_context_gatherer.h"
#include "data/interview/offline_interview_repository.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/interviews_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/patients/patient_rows.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "domain/appointments/appointment_types.h"
#include "domain/procedures/procedure_catalog.h"

#include "bench_goal.h"
#include "bench_patients.h"

// The start sheet gathers a patient's record for the interview's context
// pack: ten years of it (200 visits, 400 charted findings, 60 films with
// notes, 30 intake forms, 20 plans of 10 lines, notes and prescriptions),
// read source by source from the app's encrypted store, mapped and built
// into the pack, against one plain read of the same rows on the store's
// thread, turn by turn in the same run.

namespace qiv::bench {
namespace {

// The one id shared by the fill, the gatherer's call and plainRead's parameters. If one of them
// used another id, its side would find no record, and the line or row count would fail the goal.
const QString kPatient = QStringLiteral("ctx-patient");

// A bench device with one repository for each kind of record the pack draws on. The repositories
// are built on the base's store, engine and session, which exist before these members do. Members
// are built in the order they are declared, so listeners must stay above appointments, which takes
// it in its constructor.
struct GatherDevice : BenchDevice {
  AppointmentChangeListeners listeners;
  OfflineTreatmentPlanRepository plans{*db, *engine, session, *permissions};
  OfflineInterviewRepository interviews{*db, *engine, session};
  OfflineAppointmentRepository appointments{*db, *engine, session, *permissions, listeners};
  OfflineIntakeFormRepository intake{*db, *engine, session, *permissions};
  OfflinePatientAlertRepository alerts{*db, *engine, session, *permissions};
  OfflineClinicalRecordRepository chart{*db, *engine, session, *permissions};
  OfflineClinicalNoteRepository notes{*db, *engine, session, *permissions};
  OfflinePrescriptionRepository prescriptions{*db, *engine, session};
  OfflineLabCaseRepository labCases{*db, *engine, session, *permissions};
  OfflineRadiographRepository films{*db, *engine, session, *permissions};

  // The body of a destructor runs before the members are destroyed, so stop() is called while the
  // repositories and the listeners still exist.
  ~GatherDevice() { stop(); }

  // Writes the whole record, blocking on each save, so everything is stored when it returns. The
  // ids are fixed strings, so it is meant to run once per device. Counts matter here: changing a
  // loop bound changes the 1,072 rows that gatherTenYears expects.
  void fill() {
    // The chart, plans and notes are written by a dentist of the clinic.
    session.role = UserRole::dentist;
    session.isProvider = true;
    session.providerId = QStringLiteral("d0");
    const DateTime first = DateTime::local(2016, 3, 1, 10);
    // The patient herself: the visits' read joins her row to each visit.
    Patient patient = benchPatientAt(0, QStringLiteral("ctx-"));
    patient.id = kPatient;
    // The patient's row is composed here with the session's clinic and user and inserted straight
    // on the connection, where the other records go through save calls. The finished row is held
    // by the lambda itself, so nothing local is read from the store's thread.
    const PatientWrite write{session.clinicId, session.userId};
    run([row = write.authored(write.companion(patient, first))](Connection& c) { return c.insert(row); });
    // Steps of exactly 24 hours from the first date. Each loop picks its stride to spread its
    // records over the ten years: the last visit falls on day 199 * 18 = 3582 and the last finding
    // on day 399 * 9 = 3591, both late in 2025 and so before the fixed "now" of March 2026. More
    // records or a longer stride could pass that date.
    const auto day = [&](int n) { return first.add(std::chrono::hours(24 * n)); };
    fillTreatmentPlans(kPatient, QStringLiteral("ctx-plan"), 20, 10, true);
    for (int v = 0; v < 200; ++v) {
      Appointment a;
      a.id = QStringLiteral("ctx-visit-%1").arg(v);
      a.patientId = kPatient;
      a.startTime = day(v * 18);
      a.endTime = a.startTime.add(std::chrono::minutes(45));
      a.operatoryId = QStringLiteral("Op 1");
      a.status = QStringLiteral("Completed");
      a.visitStatus = QStringLiteral("completed");
      a.createdAt = a.startTime;
      a.notes = QStringLiteral("Visit %1, call 0912 345 %2").arg(v).arg(1000 + v);
      // Odd visits are tied to a plan, even ones stand alone. As v is odd, v % 20 is odd too, so
      // only the ten odd-numbered plans are named: visit 25 points to ctx-plan-5 with visit number
      // 1 + 25 % 3 = 2.
      if (v % 2) {
        a.planId = QStringLiteral("ctx-plan-%1").arg(v % 20);
        a.visitNumber = 1 + v % 3;
      }
      runTask(appointments.saveAppointment(a));
    }
    std::vector<ClinicalRecord> findings;
    for (int f = 0; f < 400; ++f) {
      ClinicalRecord r;
      r.id = QStringLiteral("ctx-finding-%1").arg(f);
      r.patientId = kPatient;
      // Gives a two-digit tooth number, quadrant 1 to 4 and then position 1 to 8. Both digits
      // follow from f % 8, so the findings fall on eight teeth, fifty on each: 11, 22, 33, 44, 15,
      // 26, 37 and 48 for f from 0 to 7.
      r.toothNumber = (1 + f % 4) * 10 + 1 + f % 8;
      r.surfaceId = QStringLiteral("O");
      r.conditionCode = f % 3 ? QStringLiteral("caries") : QStringLiteral("filling");
      r.status = f % 5 ? QStringLiteral("EXISTING") : QStringLiteral("COMPLETED");
      r.dateRecorded = day(f * 9);
      findings.push_back(r);
    }
    // All 400 findings go in one call, as the films do below, while visits, forms and notes are
    // saved one at a time.
    runTask(chart.saveRecords(findings));
    QList<Radiograph> shots;
    for (int i = 0; i < 60; ++i) {
      Radiograph r;
      r.id = QStringLiteral("ctx-film-%1").arg(i);
      r.patientId = kPatient;
      r.type = i % 2 ? RadiographType::periapical : RadiographType::bitewing;
      r.toothNumbers = QStringLiteral("%1").arg(36 + i % 3);
      r.captureDate = day(i * 60);
      r.note = QStringLiteral("Film %1: periapical shadow under the mesial root").arg(i);
      shots.append(r);
    }
    runTask(films.saveRadiographs(shots));
    for (int i = 0; i < 30; ++i) {
      // From form to form only the id, the complaint and the dates differ. The tally in
      // gatherTenYears counts two conditions and one medication for all thirty.
      IntakeForm form;
      form.id = QStringLiteral("ctx-intake-%1").arg(i);
      form.patientId = kPatient;
      form.chiefComplaint = QStringLiteral("Pain on the lower left %1").arg(i);
      form.conditions = {QStringLiteral("diabetes"), QStringLiteral("hypertension")};
      form.medications = QStringLiteral("Metformin 500 mg");
      form.status = QStringLiteral("completed");
      form.createdAt = day(i * 120);
      form.signedAt = form.createdAt;
      runTask(intake.saveForm(form));
    }
    for (int i = 0; i < 100; ++i) {
      ClinicalNote n;
      n.id = QStringLiteral("ctx-note-%1").arg(i);
      n.patientId = kPatient;
      n.date = day(i * 36);
      n.subjective = QStringLiteral("Sensitive to cold on the left, since %1 weeks").arg(i % 6);
      n.assessment = QStringLiteral("Deep caries");
      n.plan = QStringLiteral("Filling next visit");
      runTask(notes.saveNote(n));
    }
    for (int i = 0; i < 50; ++i) {
      Prescription rx;
      rx.id = QStringLiteral("ctx-rx-%1").arg(i);
      rx.patientId = kPatient;
      rx.date = day(i * 72);
      rx.doctorName = QStringLiteral("Dr Bench");
      // Two medicines in each prescription, so the 50 prescriptions account for the 100
      // medications in the tally of pack lines, while plainRead counts them as 50 rows.
      rx.medicationsJson = QStringLiteral(
          R"([{"name":"Ibuprofen","dosage":"400 mg","frequency":"every 8 hours","duration":"3 days"},
              {"name":"Chlorhexidine rinse","dosage":"10 ml","frequency":"twice a day","duration":"7 days"}])");
      runTask(prescriptions.savePrescription(rx));
    }
    for (int i = 0; i < 10; ++i) {
      LabCase lab;
      lab.id = QStringLiteral("ctx-lab-%1").arg(i);
      lab.patientId = kPatient;
      lab.labName = QStringLiteral("Lab");
      lab.sentDate = day(i * 360);
      lab.expectedReturnDate = day(i * 360 + 10);
      lab.status = QStringLiteral("Received");
      lab.notes = QStringLiteral("Crown shade A2");
      lab.createdAt = lab.sentDate;
      runTask(labCases.saveLabCase(lab));
    }
    PatientAlert alert;
    alert.id = QStringLiteral("ctx-alert");
    alert.patientId = kPatient;
    alert.label = QStringLiteral("Penicillin allergy");
    alert.createdAt = first;
    runTask(alerts.saveAlert(alert));
    // Kept after the last save, so that it covers the writes of the whole fill.
    clearOutbox();
  }

  // Bundles this device's repositories for the gatherer. The catalog is supplied by a callback
  // that returns a default-built one, so the bench needs no stored procedure catalog. A gatherer
  // made from the result should not outlive the device.
  InterviewContextSources sources() {
    InterviewContextSources s = InterviewContextSources::of(
        {plans, interviews, appointments, intake, alerts, chart, notes, prescriptions, labCases, films});
    s.procedureCatalog = [] { return ProcedureCatalog(); };
    return s;
  }
};

// The same rows, read plainly: each table of the patient's record, mapped
// to its rows, in one unit on the store's thread, and the patient's own row
// (the visits' read joins it).
qint64 plainRead(Connection& c) {
  // Returns the number of rows, which the caller compares with what fill() wrote. Rows are mapped
  // to their types as well as stepped, so the baseline includes the cost of mapping but not of
  // building a pack.
  const SqlParams patient{kPatient};
  const QString where = QStringLiteral("WHERE patient_id = ?");
  qint64 rows = qint64(c.selectRows<PatientsTable>(QStringLiteral("WHERE id = ?"), patient).size());
  const auto plansRead = c.selectRows<TreatmentPlansTable>(where, patient);
  rows += qint64(plansRead.size());
  // Plan lines are looked up by plan, so the plans are read first and each costs one more query:
  // 20 queries for 20 plans, giving 200 lines.
  for (const auto& plan : plansRead)
    rows += qint64(c.selectRows<TreatmentPlanItemsTable>(QStringLiteral("WHERE plan_id = ?"), {plan.id}).size());
  // The fill writes no interviews, so this adds nothing to the count, but the query is still part
  // of the baseline's time.
  rows += qint64(c.selectRows<InterviewsTable>(where, patient).size());
  rows += qint64(c.selectRows<AppointmentsTable>(where, patient).size());
  rows += qint64(c.selectRows<IntakeFormsTable>(where, patient).size());
  rows += qint64(c.selectRows<PatientAlertsTable>(where, patient).size());
  rows += qint64(c.selectRows<ClinicalRecordsTable>(where, patient).size());
  rows += qint64(c.selectRows<ClinicalNotesTable>(where, patient).size());
  rows += qint64(c.selectRows<PrescriptionsTable>(where, patient).size());
  rows += qint64(c.selectRows<LabCasesTable>(where, patient).size());
  rows += qint64(c.selectRows<RadiographsTable>(where, patient).size());
  return rows;
}

// Goal: at most three times the plain read, and at most 150 ms.
void gatherTenYears() {
  // The device is declared before the gatherer and so is destroyed after it, which keeps the
  // repositories alive for as long as the gatherer holds its sources.
  GatherDevice device;
  device.fill();
  InterviewContextGatherer gatherer(device.sources());
  // A fixed moment instead of the clock, so the record has the same age on every run.
  const DateTime now = DateTime::local(2026, 3, 10, 9, 30);
  const QList<AppointmentType> types = AppointmentTypeLibrary::entries();
  qsizetype lines = 0;
  qint64 rows = 0;
  // Enough pairs that a few turns the machine's other work slowed, on
  // either side, do not move the median ratio.
  const Paired timed = interleaveBothSpans(
      61,
      [&] {
        // The pack is created and released inside the timed call, so freeing it counts towards the
        // subject's time. Only its line count is carried out, and each turn overwrites the last.
        const double seconds = secondsOf([&] {
          const Json pack =
              runTask(gatherer.gather(std::nullopt, false, InterviewKind::newProblem, now, kPatient, types));
          lines = qsizetype(pack["lines"].size());
        });
        return seconds;
      },
      [&] { return secondsOf([&] { rows = device.run([](Connection& c) { return plainRead(c); }); }); });
  // Copy line, 2 conditions, medication, complaint, alert, 400 findings,
  // plan lines, 200 visits, 100 notes, 60 films, 100 medications, 10 lab
  // cases; the rows: the patient, 20 plans and their 200 lines, 200 visits,
  // 30 forms, an alert, 400 findings, 100 notes, 50 prescriptions, 10 lab
  // cases and 60 films.
  const bool whole = lines > 1000 && rows == 1072;
  // Both limits must hold, on medians and in seconds. A gather of 120 ms over a plain read of 30
  // ms is quick enough but fails at 4 times the baseline. The row count must match exactly, while
  // the pack's lines only have to exceed a lower bound.
  const bool pass = whole && timed.subject.median <= 0.150 && timed.ratio.median <= 3.0;
  report({QStringLiteral("interview context gathered, ten years of one patient (%1 pack lines, %2 rows)")
              .arg(lines)
              .arg(rows),
          millis(timed.subject), millis(timed.baseline), ratioText(timed.ratio),
          QStringLiteral("<= 3x the plain read and <= 150 ms"), pass});
}
QIV_BENCH_GOAL(gatherTenYears);

}  // namespace
}  // namespace qiv::bench
