// Starting an interview through the app's own wiring, from the patient
// profile's control: the card of today's visit suggests it, its tap opens the
// start sheet over the composition root's starter, which prepares the visit's
// plan and starts the interview with its context snapshot and pack over the
// real store; the patient answers at the kiosk. A second device of the
// clinic, an app store of its own synced through the local backend, sees the
// interview open and then finished with what the patient answered.

#include "core/di/service_registry.h"
#include "core/errors/app_error_kind.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "data/interview/interview_starter.h"
#include "data/interview/offline_interview_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/appointments/appointment_types.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "support/app/app_harness.h"
#include "support/app/kiosk_answers.h"
#include "support/app/patient_rows.h"
#include "support/app/profile_visit_chip.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// The interviews another device of the clinic holds for the patient, after a sync.
class StarterSecondDevice : public SyncedDevice {
 public:
  using SyncedDevice::SyncedDevice;
  ~StarterSecondDevice() override { stop(); }
  std::vector<Interview> interviewsOf(const QString& patientId) {
    sync();
    return runTask(interviews.getForPatient(patientId));
  }
  OfflineInterviewRepository interviews{*db, *engine, session};
};

TEST(WholeAppInterviewStarter, TheProfilesControlStartsTheInterviewAndASecondDeviceSeesItOpenThenFinished) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  const QString patient = QStringLiteral("start-p1");
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(patient, clinic, QStringLiteral("Sara"), QStringLiteral("Starter"),
                                         QStringLiteral("09121230000"), QDate(1990, 5, 4)));
  Json visit = backendVisitRow(QStringLiteral("start-a1"), clinic, patient, visitAt, QStringLiteral("arrived"));
  visit["type_code"] = "treatment";
  app.backend().putRow(QStringLiteral("appointments"), visit);
  SyncEngine& sync = r.get<SyncEngine>();
  runTask(sync.syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));
  app.root()->window()->resize(1280, 800);

  // The staff exit code, kept in the clinic's settings as the settings page
  // keeps it, once they reached this device.
  const QString exitCode = runTask(hashExitCode(QStringLiteral("246810")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    try {
      runTask(patchClinicSettings(r.get<ClinicSettingsRepository>(), r.get<ClinicSession>().clinicId,
                                  [exitCode](ClinicSettings s) {
                                    s.interview.exitCodeHash = exitCode;
                                    return s;
                                  }));
      return true;
    } catch (const SettingsNotReadyException&) {
      runTask(sync.syncNow());
      return false;
    }
  }));
  ASSERT_TRUE(AppHarness::waitUntil([] { return ClinicConfig::instance().interview.hasExitCode(); }));

  // The second device of the clinic, a dentist's, holds no interview yet.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(clinic, QStringLiteral("starter-second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  StarterSecondDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member,
                             UserRole::dentist);
  EXPECT_TRUE(second.interviewsOf(patient).empty());

  // The profile's card of today's visit suggests the interview; its tap opens the sheet.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  const auto chip = [&] { return profileInterviewChip(app); };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chip() && chip()->label == u"Interview suggested"; }));
  ASSERT_TRUE(clickProfileInterviewChip(app));
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> sheet = openInterviewStartSheet();
  // A copy: the sheet goes once the interview starts.
  const InterviewStartPlan plan = sheet->plan();
  EXPECT_EQ(plan.appointment ? plan.appointment->id : QString(), QStringLiteral("start-a1"));
  EXPECT_EQ(plan.kind, InterviewKind::continuation);
  EXPECT_FALSE(plan.interview.has_value());
  EXPECT_TRUE(plan.blockers.empty()) << "the clinic's exit code is set and the demo takes the rulebook as it ships";
  // The patient answers in English.
  if (sheet->fa()) sheet->languageToggle()->option(QStringLiteral("en"))->click();
  ASSERT_FALSE(sheet->fa());
  QTest::mouseClick(sheet->part(QStringLiteral("startSheet:start")), Qt::LeftButton);
  PatientModePage* kiosk = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (kiosk = app.pageAs<PatientModePage>()) != nullptr; }));

  InterviewRepository& interviews = r.get<InterviewRepository>();
  const std::vector<Interview> held = runTask(interviews.getForPatient(patient));
  ASSERT_EQ(held.size(), 1u);
  const Interview started = held.front();
  EXPECT_TRUE(started.isOpen());
  EXPECT_EQ(started.appointmentId, std::optional<QString>(QStringLiteral("start-a1")));
  EXPECT_EQ(started.channel, InterviewChannel::device);
  ASSERT_TRUE(started.contextSnapshot.has_value());
  const Json& snapshot = *started.contextSnapshot;
  EXPECT_EQ(snapshot["lang"], "en");
  EXPECT_EQ(snapshot["classes"], Json::array({"every"}));
  EXPECT_TRUE(snapshot.contains("age"));
  EXPECT_EQ(snapshot["ownWords"], true);
  ASSERT_TRUE(snapshot.contains("pack"));
  EXPECT_EQ(snapshot["pack"]["lines"][0]["id"], "device.copy");
  EXPECT_EQ(snapshot["pack"]["visitType"], "Treatment session");
  EXPECT_EQ(started.budget, (Json{{"maxPages", ClinicConfig::instance().interview.pagesFor(plan.kind)}}));
  // The rulebook no dentist reviewed is recorded as the draft it is.
  EXPECT_TRUE(started.catalogVersion.value_or(QString()).contains(u"-draft"));

  // The visit now has its interview: the starter finds it open, for no other patient.
  Appointment appointment;
  appointment.id = QStringLiteral("start-a1");
  appointment.patientId = patient;
  appointment.startTime = visitAt;
  appointment.endTime = visitAt.add(std::chrono::minutes(30));
  appointment.visitStatus = QStringLiteral("arrived");
  appointment.typeCode = QStringLiteral("treatment");
  InterviewStarter& starter = r.get<InterviewStarter>();
  EXPECT_FALSE(runTask(starter.prepare(appointment, QStringLiteral("nobody"))).has_value());
  const std::optional<InterviewStartPlan> again = runTask(starter.prepare(appointment, patient));
  ASSERT_TRUE(again && again->open());
  EXPECT_EQ(again->open()->id, started.id);

  // The second device sees it open.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("interviews"), started.id).has_value();
  }));
  std::vector<Interview> there = second.interviewsOf(patient);
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there.front().id, started.id);
  EXPECT_TRUE(there.front().isOpen());
  EXPECT_EQ(there.front().appointmentId, std::optional<QString>(QStringLiteral("start-a1")));

  // The patient answers the form at the kiosk and declines the assistant.
  ASSERT_TRUE(answerKioskFormToTheEnd(*kiosk));
  const std::optional<Interview> finished = runTask(interviews.getInterview(started.id));
  ASSERT_TRUE(finished && finished->endedAt);
  const std::size_t answered = runTask(interviews.getItems(started.id)).size();
  EXPECT_GT(answered, 0u);

  // The second device sees it finished, with the facts the answers gave.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto row = app.backend().row(QStringLiteral("interviews"), started.id);
    return row && row->contains("ended_at") && !(*row)["ended_at"].is_null();
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    there = second.interviewsOf(patient);
    return there.size() == 1u && there.front().endedAt.has_value() &&
           runTask(second.interviews.getItems(started.id)).size() == answered;
  })) << runTask(second.interviews.getItems(started.id)).size()
      << " of " << answered << " facts there";
  EXPECT_EQ(there.front().endReason, finished->endReason);
  EXPECT_TRUE(waitForAppWorkBack(r));
}

}  // namespace
}  // namespace qiv::test
