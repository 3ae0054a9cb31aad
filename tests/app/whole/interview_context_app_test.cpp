// An interview's context gathered through the app's own wiring: the
// composition root's gatherer reads the patient's record from the real
// encrypted stores, synced from the clinic's backend and written on the
// device.

#include "core/di/service_registry.h"
#include "data/interview/interview_context_gatherer.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/appointments/appointment_types.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/patient.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/patients/patient_repository.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Gives the text of the first line in the pack with this id. When no line has it, the result is a
// marker naming the id, so a failed comparison prints which line was absent instead of an empty
// string.
QString lineText(const Json& pack, const char* id) {
  for (const Json& l : pack["lines"])
    if (l["id"] == id) return QString::fromStdString(l["text"].get<std::string>());
  return QStringLiteral("<no line %1>").arg(QString::fromLatin1(id));
}

TEST(WholeAppInterviewContext, TheGathererReadsThePatientsRecordFromTheStores) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  const QString clinic = app.demoClinicId();
  const QString patient = QStringLiteral("ctx-p1");
  // Ten hours into the day three days ago, so the completed visit lies in the past at whatever
  // hour the test runs: on the 20th it falls on the 17th at 10:00.
  const DateTime visitAt = addDays(dayOf(DateTime::now()), -3).add(std::chrono::hours(10));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(patient, clinic, QStringLiteral("Parisa"), QStringLiteral("Context"),
                                         QStringLiteral("09121234567")));
  app.backend().putRow(QStringLiteral("appointments"), backendVisitRow(QStringLiteral("ctx-a1"), clinic, patient,
                                                                       visitAt, QStringLiteral("completed")));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  // Each poll runs a sync before it looks, so a sync that ends without the patient is followed by
  // another. Only the patient is awaited here; the visit was put on the backend before this loop
  // and is checked later through line "v1".
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(patient)).has_value();
      },
      90000));

  // The alert, note and plan are saved through the device's own repositories, while the patient
  // and visit came from the backend, so the gathered pack has to draw on both. All of them must be
  // saved before gather runs.
  PatientAlert alert;
  alert.id = QStringLiteral("ctx-alert");
  alert.patientId = patient;
  alert.label = QStringLiteral("Penicillin allergy");
  alert.createdAt = DateTime::now().truncatedToSeconds();
  runTask(app.registry().get<PatientAlertRepository>().saveAlert(alert));
  ClinicalNote note;
  note.id = QStringLiteral("ctx-note");
  note.patientId = patient;
  note.date = visitAt;
  // The phone number is there to be masked: line "n1" must keep the words around it and show [#]
  // in its place.
  note.subjective = QStringLiteral("Cold hurts; call me on 0912 345 6789");
  runTask(app.registry().get<ClinicalNoteRepository>().saveNote(note));
  TreatmentPlan plan;
  plan.id = QStringLiteral("ctx-plan");
  plan.patientId = patient;
  plan.planDate = DateTime::now().truncatedToSeconds();
  plan.createdAt = plan.planDate;
  TreatmentPlanItem line;
  line.id = QStringLiteral("ctx-line");
  line.planId = plan.id;
  // In two-digit tooth notation 36 is quadrant 3, lower left, and tooth 6, a molar, which line
  // "t1" words as "lower left back tooth".
  line.toothNumber = 36;
  line.procedureCode = QStringLiteral("D2391");
  line.description = QStringLiteral("Filling");
  runTask(app.registry().get<TreatmentPlanRepository>().savePlanWithItems(plan, {line}));

  InterviewContextGatherer& gatherer = app.registry().get<InterviewContextGatherer>();
  const Json pack = runTask(gatherer.gather(std::nullopt, false, InterviewKind::newProblem, DateTime::now(), patient,
                                            AppointmentTypeLibrary::entries()));
  // Synced, and every part read.
  EXPECT_EQ(lineText(pack, "device.copy"), u"The record as of this device's last sync");
  EXPECT_EQ(lineText(pack, "a1"), u"Penicillin allergy");
  EXPECT_EQ(lineText(pack, "t1"), u"Filling — lower left back tooth (planned)");
  EXPECT_EQ(lineText(pack, "v1"), u"Visit");
  EXPECT_EQ(lineText(pack, "n1"), u"S: Cold hurts; call me on [#]");

  // The visit's wrap-up reads the next interview's open questions through the same rules.
  ASSERT_TRUE(app.registry().isRegistered<WrapupFactsExtras>());
  const WrapupFactsExtras& extras = app.registry().get<WrapupFactsExtras>();
  // This item is never saved; it is handed straight to openAsks. The spaces around its text show
  // that the question comes back trimmed.
  InterviewItem asked;
  asked.id = QStringLiteral("ctx-ask");
  asked.kind = InterviewItemKind::question;
  asked.attr = QStringLiteral("next.ask");
  asked.text = QStringLiteral(" Still sensitive to cold? ");
  asked.createdAt = visitAt;
  asked.recordedAt = visitAt;
  EXPECT_EQ(extras.openAsks({asked}, {}, {}), QList<QString>{QStringLiteral("Still sensitive to cold?")});
  // The list is expected empty although the patient has a completed visit; the note saved above
  // carries that visit's exact time.
  EXPECT_TRUE(runTask(extras.unrecordedVisits(std::nullopt, false, DateTime::now(), patient)).isEmpty());
  // Background store work has to finish while the harness that owns the registry is still alive.
  EXPECT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
