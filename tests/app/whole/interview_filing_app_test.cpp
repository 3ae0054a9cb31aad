// From the kiosk to the chart, on two devices of one clinic: a patient
// answers at the kiosk (a blood thinner among the answers), the staff leave
// patient mode onto the report, the dentist ends it at the chair, confirms
// the rows and files them, and the patient's safety strip and intake form
// show what was filed. A second device that had the same rows, confirmed and
// filed them before it saw this one's filing, writes the same form version
// and alert under the same ids, so the server holds the report filed once;
// synced, it has nothing left to file and nothing left waiting: its copy of
// the form, refused as a change to a completed one, is seen to be there already.
//
// Before it is filed, what a patient told at the kiosk shows on the
// profile's safety strip as told, to those who may read interview reports,
// and once filed as the record's own, once.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "data/access/access.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/appointments/appointment_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/interview_filing_service.h"
#include "data/interview/offline_interview_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/answer_rules.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "domain/wrapup/wrapup_ids.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/review_sections.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/shared/records/interview_labels.h"
#include "support/app/app_harness.h"
#include "support/app/kiosk_answers.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

const QString kFilingExitCode = QStringLiteral("246810");

// Another device of the clinic: its interviews, intake forms, alerts and filing.
class FilingDevice : public SyncedDevice {
 public:
  FilingDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    interviews = std::make_unique<OfflineInterviewRepository>(*db, *engine, session);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    alerts = std::make_unique<OfflinePatientAlertRepository>(*db, *engine, session, *permissions);
    filing = std::make_unique<InterviewFilingService>(InterviewFilingService::Stores{
        *interviews, *intakes, *alerts, *db, *permissions, *engine, session, [] { return DateTime::now(); }});
  }
  ~FilingDevice() override {
    stop();
    filing.reset();
    alerts.reset();
    intakes.reset();
    interviews.reset();
  }
  // The interview's current rows planned for filing, in English, under `header`.
  FilingPlan plan(const Interview& interview, const QString& header = QStringLiteral("Filed")) {
    const std::vector<InterviewItem> rows =
        InterviewHistoryRules::currentRows(interview, runTask(interviews->getItems(interview.id)));
    return runTask(filing->preview(rows, interview.patientId, interviewFilingWords(false, header)));
  }
  std::unique_ptr<OfflineInterviewRepository> interviews;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflinePatientAlertRepository> alerts;
  std::unique_ptr<InterviewFilingService> filing;
};

bool filingKioskAt(PatientModePage* page, std::initializer_list<PatientStep> steps) {
  return AppHarness::waitUntil([&] {
    const PatientSessionState& s = page->session().state().session;
    return std::find(steps.begin(), steps.end(), s.step) != steps.end() && !s.busy;
  });
}

// The patient's answers: a check-up, and yes to the blood thinner; the rest as any patient might.
InterviewAnswer filingPatientAnswer(const InterviewQuestion& q) {
  InterviewAnswer a = kioskAnswerTo(q);
  if (q.id == u"own.reason") a.selected = {QStringLiteral("checkup")};
  if (q.attr == u"med.anticoag") a.selected = {QStringLiteral("yes")};
  return a;
}

using FilingAnswerOf = InterviewAnswer (*)(const InterviewQuestion&);

void filingAnswerPage(PatientSessionCubit& session, FilingAnswerOf answerOf) {
  for (int pass = 0; pass < 3; ++pass) {
    const InterviewPage page = *session.state().session.page;
    for (const InterviewQuestion& q : page.questions) {
      if (!session.state().session.answers.find(q.id)) session.setAnswer(answerOf(q));
      for (const InterviewQuestion& f : AnswerRules::openFollowUps(q, session.state().session.answers))
        if (!session.state().session.answers.find(f.id)) session.setAnswer(answerOf(f));
    }
  }
}

// Answers the pages on show, one after another, through the page's Next.
void filingAnswerPages(PatientModePage* page, FilingAnswerOf answerOf = filingPatientAnswer) {
  for (int guard = 0; guard < 40 && page->session().state().session.step == PatientStep::page; ++guard) {
    filingAnswerPage(page->session(), answerOf);
    settleEvents();
    const qint64 index = page->session().state().session.pageIndex;
    QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(page->screen(), QStringLiteral("page-next")),
                      Qt::LeftButton);
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return !s.busy && s.step != PatientStep::waiting && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }
}

qsizetype filingLiveRows(BackendStandIn& backend, const QString& table, const QString& patientId,
                         const std::function<bool(const Json&)>& also = {}) {
  qsizetype n = 0;
  for (const Json& row : backend.rows(table))
    if (jsonString(row, "patient_id") == patientId && !jsonBool(row, "deleted") && (!also || also(row))) ++n;
  return n;
}

TEST(WholeAppInterviewFiling, AKioskInterviewFiledOnOneDeviceIsNotFiledAgainFromAnother) {
  auto timers = std::make_shared<VirtualTimers>(DateTime::now());
  AppHarness app;
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<KioskTimers>(
        [timers] { return std::make_unique<KioskTimers>(KioskTimers{timers}); });
  };
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  ASSERT_TRUE(app.setExitCode(kFilingExitCode));
  InterviewRepository& interviews = registry.get<InterviewRepository>();
  SyncEngine& sync = registry.get<SyncEngine>();

  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (!p.firstName.trimmed().isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  Interview interview;
  interview.id = QStringLiteral("iv-two-devices");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));
  const qsizetype formsBefore = filingLiveRows(app.backend(), QStringLiteral("intake_forms"), patientId);

  // The patient at the kiosk: the form, the assistant's pages, the read-back, the report, the thanks.
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id + QStringLiteral("/patient")));
  PatientModePage* kiosk = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (kiosk = app.pageAs<PatientModePage>()) != nullptr; }));
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::welcome}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page}));
  filingAnswerPages(kiosk);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::offer}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page, PatientStep::readback}));
  filingAnswerPages(kiosk);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::readback}));
  QTest::mouseClick(AppHarness::shownUnder(kiosk->screen(), QStringLiteral("readback-all")), Qt::LeftButton);
  settleEvents();
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QStringLiteral("readback-send")),
                    Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::report}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::thanks}));

  // The staff leave patient mode with their code, onto the interview's report.
  QTest::mouseClick(AppHarness::shownUnder(kiosk, QStringLiteral("patient-help")), Qt::LeftButton);
  QTest::mouseClick(AppHarness::shownUnder(kiosk->scope(), QStringLiteral("help-staff")), Qt::LeftButton);
  QPointer<ExitCodePad> pad = AppHarness::shownUnder<ExitCodePad>(kiosk->scope(), QStringLiteral("exit-code-pad"));
  ASSERT_TRUE(pad);
  for (const QChar c : kFilingExitCode)
    QTest::mouseClick(pad->findChild<QPushButton*>(QStringLiteral("pad-") + c), Qt::LeftButton);
  QWidget* menu = AppHarness::shownUnder(kiosk->scope(), QStringLiteral("staff-menu"));
  ASSERT_TRUE(menu);
  QTest::mouseClick(AppHarness::shownUnder(menu, QStringLiteral("staff-leave")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location() == QStringLiteral("/interviews/") + interview.id; }))
      << app.location().toStdString();

  // The engine ended the interview with its report and built the dentist's
  // report from the answers; both come back through sync.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->endedAt.has_value() && stored->structureState == QStringLiteral("done");
  }));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  const auto hasBloodThinner = [](const std::vector<InterviewItem>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const InterviewItem& r) {
      return r.attr == u"med.anticoag" && r.polarity == Polarity::present;
    });
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hasBloodThinner(page->cubit().state().facts()); }));
  const Interview ended = *page->cubit().state().interview;

  // The second device pulls the same rows and, offline from here on, its
  // dentist confirms them and files them.
  BackendStandIn& backend = app.backend();
  const auto member = backend.addMember(app.demoClinicId(), QStringLiteral("second-dentist@clinic.test"),
                                        QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  QTemporaryDir secondHome;
  FilingDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), backend, member);
  second.sync();
  std::vector<InterviewItem> theirs = runTask(second.interviews->getItems(interview.id));
  ASSERT_TRUE(hasBloodThinner(theirs));

  // This device: Confirm all over the report's rows, which files them at once.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->confirmAllButton()->isVisible(); }));
  ASSERT_TRUE(app.click(page->confirmAllButton()));
  QDialog* question = nullptr;
  if (AppHarness::waitUntil([&] {
        return (question = openQuestion()) != nullptr || AppHarness::currentNotice(app.appWindow()) != nullptr;
      }) &&
      question)
    ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:yes"))));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));
  for (const InterviewItem& row : page->cubit().state().facts())
    EXPECT_EQ(row.status, ItemStatus::confirmed) << row.attr.toStdString();

  // The other device confirms the same rows and files them before it hears
  // of it, in the same words (the report's own, on the same day).
  const std::optional<IntakeForm> filedHere =
      runTask(registry.get<IntakeFormRepository>().getLatestForPatient(patientId));
  ASSERT_TRUE(filedHere);
  const QString header = filedHere->notes.section(u'\n', 0, 0);
  for (InterviewItem& row : theirs)
    if (row.kind == InterviewItemKind::fact && row.status == ItemStatus::unreviewed) row.status = ItemStatus::confirmed;
  runTask(second.interviews->saveItems(theirs));
  FilingPlan plan = second.plan(ended, header);
  ASSERT_FALSE(plan.isEmpty());
  runTask(second.filing->apply(patientId, std::move(plan)));

  // Both send. The alert is the same row from both; the form version too,
  // and the server keeps the first one sent (a completed form does not
  // change): it refuses the other device's copy, which that device then
  // finds already there and lets go of, rather than holding it back.
  const auto onlyTheFormWaits = [&] {
    return second.outboxCount() == qsizetype(second.queuedEntries(QStringLiteral("intake_forms")).size());
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    second.sync();
    return filingLiveRows(backend, QStringLiteral("intake_forms"), patientId) > formsBefore && onlyTheFormWaits();
  }));
  runTask(sync.syncNow());
  EXPECT_EQ(filingLiveRows(backend, QStringLiteral("intake_forms"), patientId), formsBefore + 1)
      << "the report filed once into the intake form";
  EXPECT_EQ(filingLiveRows(backend, QStringLiteral("patient_alerts"), patientId,
                           [](const Json& row) { return jsonString(row, "label") == u"Blood thinner"; }),
            1)
      << "the report filed once into the alerts";
  // Synced, the other device has nothing left to file, nor anything waiting
  // or parked for its sync status to show.
  second.sync();
  EXPECT_TRUE(second.plan(ended, header).isEmpty());
  EXPECT_EQ(second.outboxCount(), 0);
  EXPECT_TRUE(runTask(second.engine->outboxProblems()).empty());
  EXPECT_EQ(runTask(second.engine->parkedChangeCount()), 0);

  // The chart holds what was filed: the intake form, and the safety strip on the profile.
  const std::optional<IntakeForm> form = runTask(registry.get<IntakeFormRepository>().getLatestForPatient(patientId));
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->conditions.contains(QStringLiteral("anticoagulants")));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->safetyStrip();
  }));
  PatientSafetyStrip* strip = profile->safetyStrip();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QList<SafetyStripLine>& lines = strip->shownLines();
    return std::count_if(lines.begin(), lines.end(), [](const SafetyStripLine& l) {
             return l.kind == SafetyLineKind::alert && l.text.contains(QStringLiteral("Blood thinner"));
           }) == 1;
  })) << "the filed alert, once, on the safety strip";
  second.stop();
  EXPECT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The patient's answers: a check-up, none of the conditions, and a penicillin allergy.
InterviewAnswer toldPenicillinAnswer(const InterviewQuestion& q) {
  InterviewAnswer a = kioskAnswerTo(q);
  if (q.id == u"own.reason") a.selected = {QStringLiteral("checkup")};
  if (q.attr == u"cond") a.selected = {QStringLiteral("none")};
  if (q.attr == u"allergy.current") a.text = QStringLiteral("penicillin");
  return a;
}

// The strip's lines that name penicillin, as shown.
QStringList toldPenicillinLines(PatientSafetyStrip* strip) {
  QStringList out;
  for (const SafetyStripLine& line : strip->shownLines())
    if (line.text.contains(QStringLiteral("penicillin"), Qt::CaseInsensitive))
      out << safety::lineText(line, false) + (line.saidAt ? QStringLiteral(" [told]") : QString());
  return out;
}

TEST(WholeAppInterviewFiling, APenicillinAllergyToldAtTheKioskShowsOnTheStripAsToldUntilFiled) {
  auto timers = std::make_shared<VirtualTimers>(DateTime::now());
  AppHarness app;
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<KioskTimers>(
        [timers] { return std::make_unique<KioskTimers>(KioskTimers{timers}); });
  };
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  ASSERT_TRUE(app.setExitCode(kFilingExitCode));
  InterviewRepository& interviews = registry.get<InterviewRepository>();

  // A patient without an intake form, whose record says nothing of penicillin.
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients())) {
      if (!patientId.isEmpty() || p.firstName.trimmed().isEmpty()) continue;
      if (runTask(registry.get<IntakeFormRepository>().getFormsForPatient(p.id)).isEmpty() &&
          !p.medicalHistoryNotes.value_or(QString()).contains(QStringLiteral("penicillin"), Qt::CaseInsensitive))
        patientId = p.id;
    }
    return !patientId.isEmpty();
  }));
  Interview interview;
  interview.id = QStringLiteral("iv-told-penicillin");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));

  // At the kiosk the patient answers the form's pages, the allergy among them.
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id + QStringLiteral("/patient")));
  PatientModePage* kiosk = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (kiosk = app.pageAs<PatientModePage>()) != nullptr; }));
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::welcome}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page}));
  filingAnswerPages(kiosk, toldPenicillinAnswer);
  std::optional<InterviewItem> told;
  for (const InterviewItem& row : runTask(interviews.getItems(interview.id)))
    if (row.attr == u"allergy.current") told = row;
  ASSERT_TRUE(told) << "the allergy answer is stored with its page";
  EXPECT_EQ(told->text.trimmed(), QStringLiteral("penicillin"));

  // The staff leave patient mode with their code and open the patient's profile.
  QTest::mouseClick(AppHarness::shownUnder(kiosk, QStringLiteral("patient-help")), Qt::LeftButton);
  QTest::mouseClick(AppHarness::shownUnder(kiosk->scope(), QStringLiteral("help-staff")), Qt::LeftButton);
  QPointer<ExitCodePad> pad = AppHarness::shownUnder<ExitCodePad>(kiosk->scope(), QStringLiteral("exit-code-pad"));
  ASSERT_TRUE(pad);
  for (const QChar c : kFilingExitCode)
    QTest::mouseClick(pad->findChild<QPushButton*>(QStringLiteral("pad-") + c), Qt::LeftButton);
  QWidget* menu = AppHarness::shownUnder(kiosk->scope(), QStringLiteral("staff-menu"));
  ASSERT_TRUE(menu);
  QTest::mouseClick(AppHarness::shownUnder(menu, QStringLiteral("staff-leave")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location() == QStringLiteral("/interviews/") + interview.id; }))
      << app.location().toStdString();
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->safetyStrip() && profile->safetyStrip()->loaded();
  }));
  QPointer<PatientSafetyStrip> strip = profile->safetyStrip();
  const QString toldLine = QStringLiteral("Allergies: penicillin (patient said, ") +
                           AppDate::formatAtFor(told->recordedAt, false) + QStringLiteral(") [told]");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return toldPenicillinLines(strip) == QStringList{toldLine}; }))
      << toldPenicillinLines(strip).join(u'|').toStdString();

  // The member's role changes to receptionist, who may not open interview
  // reports: the open strip drops what the patient told, and shows it again
  // when the role comes back.
  ClinicSession& session = registry.get<ClinicSession>();
  const UserRole role = session.role;
  const bool owner = session.isOwner;
  session.role = UserRole::receptionist;
  session.isOwner = false;
  session.bumpRevision();
  ASSERT_FALSE(registry.get<Access>().canSee(u"interviews.report"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return strip && toldPenicillinLines(strip).isEmpty(); }));
  session.role = role;
  session.isOwner = owner;
  session.bumpRevision();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return strip && toldPenicillinLines(strip) == QStringList{toldLine}; }));

  // Filed into the record, the allergy is the record's own on the strip, once.
  const Interview stored = *runTask(interviews.getInterview(interview.id));
  std::vector<InterviewItem> rows =
      InterviewHistoryRules::currentRows(stored, runTask(interviews.getItems(interview.id)));
  for (InterviewItem& row : rows)
    if (row.kind == InterviewItemKind::fact && row.status == ItemStatus::unreviewed) row.status = ItemStatus::confirmed;
  runTask(interviews.saveItems(rows));
  InterviewFilingService& filing = registry.get<InterviewFilingService>();
  FilingPlan plan = runTask(filing.preview(rows, patientId, interviewFilingWords(false, QStringLiteral("Filed"))));
  ASSERT_FALSE(plan.isEmpty());
  runTask(filing.apply(patientId, std::move(plan)));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QStringList lines = toldPenicillinLines(strip);
    return lines.size() == 1 && !lines.first().endsWith(QStringLiteral("[told]"));
  })) << toldPenicillinLines(strip).join(u'|').toStdString();
  EXPECT_EQ(app.pageAs<PatientProfilePage>(), profile) << "the same page, not reopened";
  EXPECT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// What a patient tells at the kiosk, in the interview's language.
struct ToldWords {
  QString reason;
  QString allergy;
  QString medicine;
};

ToldWords toldWords(bool fa) {
  if (fa)
    return {QString::fromUtf16(u"دندان سمت چپم موقع جویدن درد می‌کند"),
            QString::fromUtf16(u"به پنی‌سیلین حساسیت دارم، کهیر می‌زنم"),
            QString::fromUtf16(u"متفورمین ۵۰۰ روزی دو بار")};
  return {QStringLiteral("Toothache on the left side when I chew"), QStringLiteral("Penicillin, I get hives"),
          QStringLiteral("Metformin 500 mg twice a day")};
}

bool toldInPersian = false;

// The fact's status mark on the report (a button for a member who may review).
QWidget* filedMarkOf(InterviewReportPage* page, const QString& factId) {
  return page->factsSection()->findChild<QWidget*>(QStringLiteral("report:mark:") + factId);
}

// The reason, a pain of 7, diabetes, the medicine, the allergy with its
// reaction and smoking; no to the rest.
InterviewAnswer toldAnswer(const InterviewQuestion& q) {
  const ToldWords words = toldWords(toldInPersian);
  InterviewAnswer a = kioskAnswerTo(q, toldInPersian);
  if (q.attr == u"complaint.main") a.text = words.reason;
  if (q.attr == u"features.pain" || q.attr == u"habit.tobacco") a.selected = {QStringLiteral("yes")};
  if (q.attr == u"features.pain_scale") a.number = AnswerNumber(qint64(7));
  if (q.attr == u"cond") a.selected = {QStringLiteral("diabetes")};
  if (q.attr == u"med.current") a.text = words.medicine;
  if (q.attr == u"allergy.current") a.text = words.allergy;
  return a;
}

class WholeAppAnswersFiledOnce : public ::testing::TestWithParam<bool> {};

// A patient answers at the kiosk and with the assistant, in Persian or in
// English, on an English screen; the dentist ticks the allergy, then the
// reason, then "Confirm all". Each answer reaches the chart once, as the
// patient gave it, in the place it belongs: the health form, the safety
// strip and the visit's background; no question stands in front of one.
TEST_P(WholeAppAnswersFiledOnce, ATickASecondTickAndConfirmAllFileEachAnswerOnceInThePatientsWords) {
  const bool fa = GetParam();
  toldInPersian = fa;
  const ToldWords words = toldWords(fa);
  auto timers = std::make_shared<VirtualTimers>(DateTime::now());
  AppHarness app;
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<KioskTimers>(
        [timers] { return std::make_unique<KioskTimers>(KioskTimers{timers}); });
  };
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  ASSERT_TRUE(app.setExitCode(kFilingExitCode));
  InterviewRepository& interviews = registry.get<InterviewRepository>();
  SyncEngine& sync = registry.get<SyncEngine>();

  // A patient without a health form, in the chair for today's visit.
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (patientId.isEmpty() && !p.firstName.trimmed().isEmpty() &&
          runTask(registry.get<IntakeFormRepository>().getFormsForPatient(p.id)).isEmpty())
        patientId = p.id;
    return !patientId.isEmpty();
  }));
  const QString visitId = QStringLiteral("iv-once-visit");
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(visitId, app.demoClinicId(), patientId,
                                       DateTime::now().truncatedToSeconds().subtract(std::chrono::minutes(10)),
                                       QStringLiteral("in_chair")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const QList<Appointment> all = runTask(registry.get<AppointmentRepository>().getAppointmentsForPatient(patientId));
    return std::any_of(all.begin(), all.end(), [&](const Appointment& a) { return a.id == visitId; });
  }));
  Interview interview;
  interview.id = QStringLiteral("iv-once");
  interview.patientId = patientId;
  interview.appointmentId = visitId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", fa ? "fa" : "en"}};
  runTask(interviews.saveInterview(interview));

  // The kiosk: the form, the assistant's pages, the read-back, the report.
  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id + QStringLiteral("/patient")));
  PatientModePage* kiosk = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (kiosk = app.pageAs<PatientModePage>()) != nullptr; }));
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::welcome}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page}));
  filingAnswerPages(kiosk, toldAnswer);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::offer}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page, PatientStep::readback}));
  filingAnswerPages(kiosk, toldAnswer);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::readback}));
  QTest::mouseClick(AppHarness::shownUnder(kiosk->screen(), QStringLiteral("readback-all")), Qt::LeftButton);
  settleEvents();
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QStringLiteral("readback-send")),
                    Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::report}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::thanks}));
  ASSERT_TRUE(leaveKioskWithCode(*kiosk, kFilingExitCode));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location() == QStringLiteral("/interviews/") + interview.id; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->structureState == QStringLiteral("done");
  }));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  const QString allergyRow = interview.id + QStringLiteral(":allergy.current");
  const QString reasonRow = interview.id + QStringLiteral(":complaint.main");
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return page->cubit().state().canReview && filedMarkOf(page, allergyRow) && filedMarkOf(page, reasonRow) &&
           page->confirmAllButton()->isVisible();
  }));

  // The report shows each answer once.
  QStringList values;
  for (const InterviewItem& fact : page->cubit().state().facts())
    values << itemValueText(lookupAppLocalizations(QLocale(QLocale::English)), fact);
  for (const QString& told : {words.reason, words.allergy, words.medicine})
    EXPECT_EQ(values.filter(told).size(), 1) << told.toStdString() << ": " << values.join(u'|').toStdString();
  if (fa)
    EXPECT_FALSE(values.contains(QStringLiteral("Yes")) || values.contains(QStringLiteral("No")) ||
                 values.contains(QStringLiteral("7")))
        << "a Persian interview's answers read Persian: " << values.join(u'|').toStdString();
  else EXPECT_TRUE(values.contains(QStringLiteral("Yes")) && values.contains(QStringLiteral("7")));

  // The report in every look, the patient's words on each.
  app.root()->window()->resize(1200, 860);
  ASSERT_TRUE(app.waitSettled());
  const auto toTheFacts = [&] {
    QScrollArea* scroller = page->scroller();
    scroller->verticalScrollBar()->setValue(page->factsSection()->mapTo(scroller->widget(), QPoint()).y());
  };
  toTheFacts();
  shootAndCheckEveryLook(
      QStringLiteral("interview_filing_app"),
      fa ? QStringLiteral("report_persian_interview") : QStringLiteral("report_english_interview"),
      app.root()->window(),
      [&](bool screenFa, bool dark) {
        app.setLook(screenFa, dark);
        app.waitSettled();
        toTheFacts();
      },
      [&](bool) { return QStringList{words.allergy}; });
  app.setLook(false, false);
  ASSERT_TRUE(app.waitSettled());

  // One tick, a second tick, then "Confirm all"; a click right after a
  // notice lands on the bar, not on the notice.
  for (const QString& row : {allergyRow, reasonRow}) {
    ASSERT_TRUE(app.click(filedMarkOf(page, row)));
    ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));
  }
  NoticeCard* notice = SnackBarHost::of(app.appWindow())->current();
  ASSERT_TRUE(notice && notice->isVisible());
  const QRect noticeAt(notice->mapTo(app.appWindow(), QPoint()), notice->size());
  QWidget* bar = page->findChild<QWidget*>(QStringLiteral("report:actionsBar"));
  ASSERT_TRUE(bar && bar->isVisible());
  EXPECT_FALSE(noticeAt.intersects(QRect(bar->mapTo(app.appWindow(), QPoint()), bar->size())))
      << "the notice stands above the report's bar";
  ASSERT_TRUE(app.click(page->confirmAllButton()));
  QDialog* question = nullptr;
  if (AppHarness::waitUntil([&] { return (question = openQuestion()) != nullptr; }) && question)
    ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:yes"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const std::vector<InterviewItem> rows = runTask(interviews.getItems(interview.id));
    return std::all_of(rows.begin(), rows.end(), [](const InterviewItem& r) {
      return r.kind != InterviewItemKind::fact || r.status == ItemStatus::confirmed;
    });
  }));
  ASSERT_TRUE(waitForAppWorkBack(registry));
  EXPECT_EQ(runTask(registry.get<IntakeFormRepository>().getFormsForPatient(patientId)).size(), 1)
      << "a tick, a second tick and Confirm all of one opening of the report file one version";

  // The latest health form: each answer once, where it belongs, no question.
  std::optional<IntakeForm> form;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    form = runTask(registry.get<IntakeFormRepository>().getLatestForPatient(patientId));
    return form && form->isSmoker == true;
  })) << (form ? (form->notes + u'|' + form->allergies + u'|' + form->chiefComplaint + u'|' + form->medications)
                     .toStdString()
               : std::string("no form"))
      <<
      [&] {
        QString all;
        for (const IntakeForm& f : runTask(registry.get<IntakeFormRepository>().getFormsForPatient(patientId)))
          all += u'\n' + f.id + u' ' + f.createdAt.toIso8601String() + u' ' + f.status + u' ' + f.allergies + u'/' +
                 f.chiefComplaint + u'/' + f.medications + u'/' +
                 (f.isSmoker ? QString::number(*f.isSmoker) : QStringLiteral("not asked")) + u'/' + f.notes;
        for (const InterviewItem& r : runTask(interviews.getItems(interview.id)))
          all += u'\n' + r.id + u' ' + code(r.status) + u' ' + r.filedTo.value_or(QString()) + u' ' + r.text;
        return all.toStdString();
      }()
      << (openQuestion() ? openQuestion()->objectName().toStdString() : std::string())
      << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString()
                                            : std::string());
  EXPECT_EQ(form->chiefComplaint, words.reason);
  EXPECT_EQ(form->allergies, words.allergy);
  EXPECT_EQ(form->medications, words.medicine);
  EXPECT_TRUE(form->conditions.contains(QStringLiteral("diabetes")));
  // Past the first line, which dates the interview (a year such as 2027 has
  // its own 7).
  const QString answers = form->notes.section(u'\n', 1);
  EXPECT_EQ(answers.count(u'7') + answers.count(QChar(0x06F7)), 1)
      << "the pain score once: " << form->notes.toStdString();
  for (const InterviewItem& row : runTask(interviews.getItems(interview.id))) {
    const QString asked = jsonString(row.sourceRef, "asked").trimmed();
    if (asked.isEmpty()) continue;
    for (const QString& field : {form->chiefComplaint, form->allergies, form->medications, form->notes})
      EXPECT_FALSE(field.contains(asked)) << "a question in the chart: " << field.toStdString();
  }

  // The profile's safety strip names the allergy once, as told.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId));
  PatientProfilePage* profile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    profile = app.pageAs<PatientProfilePage>();
    return profile && profile->safetyStrip() && profile->safetyStrip()->loaded();
  }));
  QStringList allergyLines;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    allergyLines.clear();
    for (const SafetyStripLine& line : profile->safetyStrip()->shownLines())
      if (line.text.contains(words.allergy.left(6))) allergyLines << line.text;
    return !allergyLines.isEmpty();
  }));
  EXPECT_EQ(allergyLines.size(), 1) << allergyLines.join(u'|').toStdString();
  EXPECT_EQ(allergyLines.value(0).count(words.allergy.left(6)), 1) << allergyLines.join(u'|').toStdString();

  // The visit's wrap-up: its background holds each answer once, no question
  // before the patient's words.
  VisitRecord record;
  record.id = visitRecordIdFor(visitId);
  record.patientId = patientId;
  record.appointmentId = visitId;
  record.occurredAt = DateTime::now().truncatedToSeconds().subtract(std::chrono::minutes(10));
  record.visitKind = QStringLiteral("treatment");
  runTask(registry.get<VisitWrapupRepository>().createDraftIfAbsent(record));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/wrapup/") + record.id));
  VisitWrapupPage* wrapup = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    wrapup = app.pageAs<VisitWrapupPage>();
    return wrapup && wrapup->cubit()->state().facts && wrapup->cubit()->state().facts->interviewId == interview.id;
  })) << app.location().toStdString();
  QStringList background;
  for (const WrapupLineSpec& line : backgroundLines(wrapup->cubit()->state(), true, false)) background << line.text;
  const QString joined = background.join(u'\n');
  for (const QString& told : {words.reason, words.medicine})
    EXPECT_EQ(joined.count(told), 1) << told.toStdString() << "\n" << joined.toStdString();
  EXPECT_EQ(joined.count(words.allergy.left(6)), 1) << joined.toStdString();
  for (const QString& line : background)
    EXPECT_FALSE(line.contains(u'?') &&
                 (line.contains(words.reason) || line.contains(words.allergy.left(6)) || line.contains(words.medicine)))
        << "a question before the patient's words: " << line.toStdString();
  EXPECT_TRUE(waitForAppWorkBack(registry));
}

INSTANTIATE_TEST_SUITE_P(Languages, WholeAppAnswersFiledOnce, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Persian" : "English"; });

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A Persian clinic's interview, filed from this desk's report in an English
// window and from another desk's in a Persian one, each before it hears of
// the other: both write the chart in the clinic's language, so the one fact
// is one value, no desk is left a choice between two wordings of it, and the
// note the server keeps is Persian.
TEST(WholeAppInterviewFiling, OneInterviewFiledFromAnEnglishAndAPersianWindowIsFiledInTheClinicsLanguage) {
  auto timers = std::make_shared<VirtualTimers>(DateTime::now());
  AppHarness app;
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<KioskTimers>(
        [timers] { return std::make_unique<KioskTimers>(KioskTimers{timers}); });
  };
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  InterviewRepository& interviews = registry.get<InterviewRepository>();
  SyncEngine& sync = registry.get<SyncEngine>();
  BackendStandIn& backend = app.backend();
  Json settings = *backend.row(QStringLiteral("clinic_settings"), app.demoClinicId());
  settings["default_locale"] = "fa";
  backend.putRow(QStringLiteral("clinic_settings"), settings);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return ClinicConfig::instance().defaultLocale == u"fa";
  }));
  ASSERT_FALSE(AppDate::isFa(app.root()->window())) << "this desk's window is English";
  ASSERT_TRUE(app.setExitCode(kFilingExitCode));

  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (!p.firstName.trimmed().isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  Interview interview;
  interview.id = QStringLiteral("iv-two-languages");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));

  ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview.id + QStringLiteral("/patient")));
  PatientModePage* kiosk = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (kiosk = app.pageAs<PatientModePage>()) != nullptr; }));
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::welcome}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page}));
  filingAnswerPages(kiosk);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::offer}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::page, PatientStep::readback}));
  filingAnswerPages(kiosk);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::readback}));
  QTest::mouseClick(AppHarness::shownUnder(kiosk->screen(), QStringLiteral("readback-all")), Qt::LeftButton);
  settleEvents();
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QStringLiteral("readback-send")),
                    Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::report}));
  QTest::mouseClick(AppHarness::shownUnder<PatientBigButton>(kiosk->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(filingKioskAt(kiosk, {PatientStep::thanks}));
  ASSERT_TRUE(leaveKioskWithCode(*kiosk, kFilingExitCode));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location() == QStringLiteral("/interviews/") + interview.id; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->endedAt.has_value() && stored->structureState == QStringLiteral("done");
  }));
  auto* page = app.pageAs<InterviewReportPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().facts().empty(); }));
  const Interview ended = *page->cubit().state().interview;

  // The other desk has the same rows; offline from here on.
  const auto member = backend.addMember(app.demoClinicId(), QStringLiteral("persian-desk@clinic.test"),
                                        QStringLiteral("persian-pass-1"), QStringLiteral("dentist"));
  QTemporaryDir secondHome;
  FilingDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), backend, member);
  second.sync();
  std::vector<InterviewItem> theirs = runTask(second.interviews->getItems(interview.id));
  ASSERT_FALSE(theirs.empty());

  // This desk, in English: Confirm all, which files at once.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->confirmAllButton()->isVisible(); }));
  ASSERT_TRUE(app.click(page->confirmAllButton()));
  QDialog* question = nullptr;
  if (AppHarness::waitUntil([&] {
        return (question = openQuestion()) != nullptr || AppHarness::currentNotice(app.appWindow()) != nullptr;
      }) &&
      question)
    ASSERT_TRUE(app.click(question->findChild<OrvaneButton*>(QStringLiteral("confirmAll:yes"))));
  ASSERT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Confirmed and filed to the chart")));

  // The other desk, in Persian, confirms and files the same rows with the
  // words its report files with.
  for (InterviewItem& row : theirs)
    if (row.kind == InterviewItemKind::fact && row.status == ItemStatus::unreviewed) row.status = ItemStatus::confirmed;
  runTask(second.interviews->saveItems(theirs));
  const std::vector<InterviewItem> rows =
      InterviewHistoryRules::currentRows(ended, runTask(second.interviews->getItems(interview.id)));
  const bool persianWindow = true;
  const FilingWords persianWords = interviewReportFilingWords(
      ended, filingLanguageFa(ClinicConfig::instance().defaultLocale, persianWindow), page->cubit().catalog());
  FilingPlan plan = runTask(second.filing->preview(rows, patientId, persianWords));
  ASSERT_FALSE(plan.isEmpty());
  runTask(second.filing->apply(patientId, std::move(plan)));

  // Both send and pull: nothing is left to choose, waiting or parked.
  for (int round = 0; round < 3; ++round) {
    runTask(sync.syncNow());
    second.sync();
  }
  ASSERT_TRUE(waitForAppWorkBack(registry));
  EXPECT_TRUE(runTask(sync.bothChangedValues()).empty()) << "a choice between two wordings on this desk";
  EXPECT_TRUE(runTask(second.engine->bothChangedValues()).empty()) << "a choice between two wordings there";
  EXPECT_EQ(second.outboxCount(), 0);
  EXPECT_EQ(runTask(second.engine->parkedChangeCount()), 0);

  // The note the server keeps opens with the Persian header.
  QStringList notes;
  for (const Json& row : backend.rows(QStringLiteral("intake_forms")))
    if (jsonString(row, "patient_id") == patientId && !jsonBool(row, "deleted") &&
        jsonString(row, "notes").contains(QStringLiteral("مصاحبهٔ پیش از ویزیت")))
      notes << jsonString(row, "notes");
  EXPECT_EQ(notes.size(), 1) << "the interview filed once, in Persian";
  for (const Json& row : backend.rows(QStringLiteral("intake_forms")))
    if (jsonString(row, "patient_id") == patientId)
      EXPECT_FALSE(jsonString(row, "notes").contains(QStringLiteral("From the pre-visit interview")))
          << jsonString(row, "notes").toStdString();
  second.stop();
  EXPECT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test
