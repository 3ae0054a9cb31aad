// Patient mode through the app's wiring, against the local backend's own
// engine: a patient taken from the welcome through the form, the assistant,
// the read-back and the report to the thanks, and the device back at self
// check-in a minute later; the ways out of the kiosk refused on the way; the
// staff exit code, its lockout, and an app started again in patient mode.

#include "app/routing/page_registry.h"
#include "app/routing/patient_mode.h"
#include "app/routing/patient_mode_state.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/security/pin_hasher.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "data/alerts/alert_center.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview/question_cards.h"
#include "presentation/features/interview/self_check_in_page.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/app/kiosk_answers.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/motion_on.h"
#include "support/painted_text.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/motion.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/patient_locale_scope.h"

#include <gtest/gtest.h>
#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QTest>

namespace qiv::test {
namespace {

// Typed digit by digit through the pad's own keys, so it must hold digits alone. The wrong codes
// in these tests (111111, 222222, 000000) have to stay different from it, or the lockout and
// curtain checks would open the staff menu instead.
const QString kCode = QStringLiteral("246810");

// Typed answers may be said on the engine's pages only, never on the form's.
void expectDictationOnlyWithTheEngine(QWidget* screen, bool ai) {
  // Cards without a text field are skipped, as a choice or a number has nothing to dictate. On a
  // card with one, a bar must be there when `ai` is true and absent when it is false, so a bar
  // shown in the wrong phase fails just as a lost one does.
  for (QuestionCard* card : screen->findChildren<QuestionCard*>())
    if (card->textField()) EXPECT_EQ(card->textField()->bar() != nullptr, ai) << card->question().id.toStdString();
}

// Each test gets its own app and its own kiosk clock. The helpers drive the app from outside,
// through routes, widgets and repositories, and poll for results because routing, storage and code
// checks finish some time after the call that starts them.
class PatientModeAppTest : public ::testing::Test {
 protected:
  // The override has to be in place before `app_.start()`, which the tests reach through
  // `startSignedIn()`. The kiosk then takes its timers from `timers_`, whose clock begins at the
  // real time and is moved by `advance()`, so a wait of half an hour costs the test next to
  // nothing.
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    // The lambda keeps its own share of the timers, so a registry built from it counts on the same
    // clock that the test moves.
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<KioskTimers>(
          [timers] { return std::make_unique<KioskTimers>(KioskTimers{timers}); });
    };
  }

  // The order matters and the chain stops at the first failure: signing in needs a started app,
  // and the session is waited for last because the repositories the tests use next belong to the
  // signed-in clinic.
  bool startSignedIn() { return app_.start() && app_.signIn(QStringLiteral("owner")) && app_.waitForSession(); }

  // An interview for a patient the device already holds, so that the
  // screens greet them by name.
  void openInterview(const QString& id, const QString& lang) {
    PatientRepository& patients = app_.registry().get<PatientRepository>();
    QString patientId;
    AppHarness::waitUntil([&] {
      const QList<Patient> held = runTask(patients.getAllPatients());
      // The loop does not stop at the first hit, so with several named patients the last one in
      // the list is taken. A name made of blanks does not count.
      for (const Patient& p : held)
        if (!p.firstName.trimmed().isEmpty()) patientId = p.id;
      return !patientId.isEmpty();
    });
    // An ASSERT returns from this helper alone, not from the test that called it. The test then
    // goes on without an interview and fails at its own next check, such as `kioskPage()` or
    // `waitForStep()`.
    ASSERT_FALSE(patientId.isEmpty());
    Interview interview;
    interview.id = id;
    interview.patientId = patientId;
    interview.startedAt = DateTime::now();
    // A small page budget keeps the assistant's part short. The loops that walk its pages allow
    // ten rounds, which leaves room to spare over these three.
    interview.budget = Json{{"maxPages", 3}};
    // The language stored here is the one the patient's screens open in, whatever the app around
    // them uses: "fa" gives a right-to-left page in the exit code test.
    interview.contextSnapshot = Json{{"lang", lang.toStdString()}};
    runTask(app_.registry().get<InterviewRepository>().saveInterview(interview));
  }

  // Gives the code to the running app without writing it to the clinic's settings, so it does not
  // outlast a restart. A test that restarts the app and expects to come back locked uses
  // `storeExitCode()` instead.
  void setExitCode() { ASSERT_TRUE(app_.setExitCode(kCode)); }
  // Kept in the clinic's settings on this device, as the settings page keeps
  // it: once the clinic's settings reached the device, as the page opens only
  // then (before them the store refuses the change).
  void storeExitCode() { storeExitCodeHash(runTask(hashExitCode(kCode))); }
  // Takes a finished hash rather than a code, so that a test can store one made at another
  // iteration count.
  void storeExitCodeHash(const QString& hash) {
    ASSERT_TRUE(AppHarness::waitUntil([] { return ClinicConfig::instance().settings.has_value(); }));
    // The change is a function from the settings as they are to the settings as they should be, so
    // everything but the exit code's hash is carried over unchanged.
    runTask(patchClinicSettings(app_.registry().get<ClinicSettingsRepository>(),
                                app_.registry().get<ClinicSession>().clinicId, [hash](ClinicSettings s) {
                                  s.interview.exitCodeHash = hash;
                                  return s;
                                }));
    // Waits for the stored code to reach the configuration that the rest of the app reads. This
    // tells that some code is there, not which one; a test that needs a certain hash compares it
    // itself.
    ASSERT_TRUE(AppHarness::waitUntil([] { return ClinicConfig::instance().interview.hasExitCode(); }));
  }

  // Opening the route and building the page take a few turns of the event loop, so the page is
  // polled for. The result is null when it does not come in time, which each caller has to check
  // before using it.
  PatientModePage* kioskPage() {
    PatientModePage* page = nullptr;
    AppHarness::waitUntil([&] { return (page = app_.pageAs<PatientModePage>()) != nullptr; });
    return page;
  }

  // The state is read afresh at each poll. A step counts once the session is no longer busy,
  // because a tap made while it still works on the last one could be lost. Several steps may be
  // given where the engine decides which comes next, as with a page or the read-back.
  bool waitForStep(PatientModePage* page, std::initializer_list<PatientStep> steps) {
    return AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return std::find(steps.begin(), steps.end(), s.step) != steps.end() && !s.busy;
    });
  }

  template <typename W = QWidget>
  W* shown(QWidget* in, const QString& name) {
    return AppHarness::shownUnder<W>(in, name);
  }

  // Moves the kiosk's clock, not the real one. Events are settled through the callback handed to
  // the clock and once more at the end, so that what a timer changed on the screen is there when
  // the next line looks at it.
  void advance(std::chrono::seconds by) {
    timers_->advance(std::chrono::duration_cast<Micros>(by), [] { settleEvents(); });
    settleEvents();
  }

  // Each look of the kiosk: the app's theme and language, and the patient's language.
  void shootKiosk(PatientModePage* page, const QString& name, const std::function<QStringList(bool)>& keys) {
    // Takes the screen at two window sizes, each in the looks the helper goes through, with the
    // width in the picture's name: "en-interview_" and "welcome" at 1280 give
    // "en-interview_welcome_1280".
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
      app_.appWindow()->resize(size);
      page->localeScope()->resize(size);
      // The condition can never hold, so this is simply 50 ms of running the event loop, real time
      // for the new size to be laid out before the first picture.
      AppHarness::waitUntil([] { return false; }, 50);
      shootAndCheckEveryLook(
          QStringLiteral("patient_mode"), QStringLiteral("%1%2_%3").arg(shotPrefix_, name).arg(size.width()),
          page->localeScope(),
          [&](bool fa, bool dark) {
            // The app and the patient's part keep their languages apart, so both have to be
            // switched for one look. Changing the app alone would leave the patient's screen in
            // the language it had.
            app_.setLook(fa, dark);
            page->localeScope()->setPersian(fa);
            settleEvents();
          },
          keys);
    }
    // The looks end in whatever language came last, so the patient's own is put back for the steps
    // that follow. The app's theme and language are not restored here; a check on the app's own
    // words has to set them first.
    page->localeScope()->setPersian(page->session().state().fa);
    settleEvents();
  }

  // Types the code on the pad shown over the page.
  void typeCode(QWidget* over, const QString& code) {
    // The right code closes the pad, which may be gone before the check is seen to end.
    QPointer<ExitCodePad> pad = shown<ExitCodePad>(over, QStringLiteral("exit-code-pad"));
    // Fails the helper early if no pad is open over the given widget; without it the loop below
    // would look for keys under a null pointer.
    ASSERT_TRUE(pad);
    // Each digit is pressed on its own key, "pad-2" for a 2. There is no confirming key to press:
    // the check starts by itself once the code is complete.
    for (const QChar c : code)
      QTest::mouseClick(pad->findChild<QPushButton*>(QStringLiteral("pad-") + c), Qt::LeftButton);
    // The check runs apart from the tap, so the next code must not be typed until it has ended. A
    // pad that has closed counts as ended, and `!pad` is tested first because the QPointer turns
    // null when the pad is deleted.
    AppHarness::waitUntil([pad] { return !pad || !pad->checking(); });
    settleEvents();
  }

  // Members are destroyed in reverse order, so the app, declared last, goes first while the timers
  // it runs on still exist.
  std::shared_ptr<VirtualTimers> timers_;
  // Set by the run that is made once per interview language, so that the second run's pictures do
  // not overwrite the first's. Empty in the other tests, whose picture names are already their
  // own.
  QString shotPrefix_;
  AppHarness app_;
};

// Run with an interview in each language: the pictures of each run's own
// language show the patient's screens as they are.
class PatientModeRunTest : public PatientModeAppTest, public ::testing::WithParamInterface<const char*> {};

// One patient's whole way, in order, since each part starts from the state the one before it left:
// the locked window, the welcome, the form, the assistant, the read-back, the report, the thanks,
// and the return to the tablet. It runs once for an English and once for a Persian interview.
TEST_P(PatientModeRunTest, APatientGoesFromTheWelcomeToTheThanksAndTheDeviceReturnsToCheckIn) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString lang = QString::fromLatin1(GetParam());
  const QString id = QStringLiteral("iv-kiosk-app-") + lang;
  openInterview(id, lang);
  shotPrefix_ = lang + QStringLiteral("-interview_");
  // The `from=check-in` part decides where the device goes at the end: back to the check-in
  // tablet. The exit code test opens the same page without it, and leaving there leads to the
  // interview's report.
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient?from=check-in")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));

  // Patient mode holds the window: full screen, no rail, no palette, no
  // shortcut, no Back, no close, no other page.
  PatientModeState& mode = app_.registry().get<PatientModeState>();
  EXPECT_TRUE(mode.active());
  QWidget* window = app_.appWindow();
  EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
  EXPECT_FALSE(app_.frame()->rail()->isVisible());
  EXPECT_FALSE(app_.frame()->header()->isVisible());
  // The palette is tried twice, here by a direct call and below by its shortcut, because refusing
  // one way in says nothing about the other. Afterwards `palette()` must still be null.
  EXPECT_FALSE(app_.frame()->openPalette());
  QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_Escape);
  QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
  settleEvents();
  EXPECT_FALSE(app_.frame()->palette());
  // `QWidget::close()` gives false when the close event is refused, so both the return value and
  // the window still being visible are checked.
  EXPECT_FALSE(window->close()) << "the window manager's close is refused";
  EXPECT_TRUE(window->isVisible());
  // The result of `go()` is left alone since a refusal is what is wanted; the location and the
  // page checked after settling tell whether it held.
  app_.go(QStringLiteral("/patients"));
  app_.waitSettled();
  EXPECT_TRUE(app_.location().startsWith(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")))
      << app_.location().toStdString();
  // Compares the page object itself, not just its type. A page rebuilt at the same address would
  // have a new session and would have lost what the patient had entered.
  EXPECT_EQ(app_.pageAs<PatientModePage>(), page);
  // Pops only when the router says something lies below. Whether it does or not, the same page
  // must be standing afterwards.
  if (app_.router().canPop()) app_.router().pop();
  app_.waitSettled();
  EXPECT_EQ(app_.pageAs<PatientModePage>(), page) << "Back is refused";

  shootKiosk(page, QStringLiteral("welcome"), [](bool fa) {
    return QStringList{
        fa ? QStringLiteral("شروع") : QStringLiteral("Start"),
        fa ? QStringLiteral("چه کسی جواب می‌دهد؟") : QStringLiteral("Who is answering?")};
  });

  EXPECT_GE(page->screen()->findChildren<PatientInfoLine*>().size(), 2)
      << "what the form is for, and the emergency line";

  // Someone with the patient must say who they are before Start.
  const auto welcomeTiles = [&] { return page->screen()->findChildren<ChoiceTile*>(); };
  // Looked up at each use instead of being kept, since a choice on the welcome may rebuild the
  // widgets and leave a stored pointer behind.
  const auto start = [&] { return page->screen()->findChild<PatientBigButton*>(); };
  ASSERT_GE(welcomeTiles().size(), 2);
  // The tiles stand in a fixed order, the patient first and the companion second. Choosing the
  // companion makes the relation a required answer, so Start stays disabled until one is picked.
  QTest::mouseClick(welcomeTiles().at(1), Qt::LeftButton);
  settleEvents();
  EXPECT_EQ(page->session().state().respondent, Respondent::companion);
  EXPECT_FALSE(start()->isEnabled());
  QTest::mouseClick(shown(page->screen(), QStringLiteral("relation-other")), Qt::LeftButton);
  settleEvents();
  EXPECT_TRUE(start()->isEnabled());
  // Back to the patient's own tile, so that the rest of the interview is answered by the patient
  // and needs no relation.
  QTest::mouseClick(welcomeTiles().at(0), Qt::LeftButton);
  settleEvents();
  EXPECT_EQ(page->session().state().respondent, Respondent::patient);

  // Help: the problem report, then the sheet closed by a tap outside it.
  QTest::mouseClick(shown(page, QStringLiteral("patient-help")), Qt::LeftButton);
  // Held in a QPointer because closing the sheet may delete it; the wait after the outside tap
  // accepts either a sheet that is gone or one that is hidden.
  QPointer<QWidget> help = shown(page->scope(), QStringLiteral("patient-help-sheet"));
  ASSERT_TRUE(help);
  QTest::mouseClick(shown(help, QStringLiteral("problem-open")), Qt::LeftButton);
  QTest::mouseClick(shown(help, QStringLiteral("problem-unclear")), Qt::LeftButton);
  // The report is checked in the stored turns of the interview, not on the sheet: a turn of kind
  // `flag` whose payload has the category "unclear". It is written after the tap returns, hence
  // the polling.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    for (const InterviewTurn& t : runTask(app_.registry().get<InterviewRepository>().getTurns(id)))
      if (t.kind == TurnKind::flag && jsonString(t.payload, "category") == u"unclear") return true;
    return false;
  }));
  // The sheet's widget reaches into the corner around its panel, so a click 4 pixels in from its
  // top left lands on the sheet but outside the panel, which is what a tap beside it does.
  QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !help || !help->isVisible(); }));

  // The welcome's Start, then the form page by page through its screen.
  {
    // With the desktop's motion on, the next screen comes in with the page's
    // transition; taken to its end at once here.
    MotionOn motion;
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
    EXPECT_TRUE(fadingIn(page->screen()));
    // Each animation is set to its last frame instead of being waited for. One that loops forever
    // has a loop count of -1 and no total duration, so it has no end to jump to and is left
    // running.
    for (QAbstractAnimation* a : page->findChildren<QAbstractAnimation*>())
      if (a->loopCount() > 0) a->setCurrentTime(a->totalDuration());
    settleEvents();
    EXPECT_FALSE(fadingIn(page->screen()));
  }
  bool shotPage = false;
  // Forty rounds are far more than the form needs. The cap turns a page that will not move on into
  // a failed check after the loop, rather than a test that never ends.
  for (int guard = 0; guard < 40 && page->session().state().session.step == PatientStep::page; ++guard) {
    answerKioskPage(page->session());
    settleEvents();
    expectDictationOnlyWithTheEngine(page->screen(), false);
    // One form page is enough for the pictures, as each set means two sizes in several looks. It
    // is taken after the answers are in, so the page is shown filled.
    if (!shotPage) {
      shotPage = true;
      shootKiosk(page, QStringLiteral("form_page"),
                 [](bool fa) { return QStringList{fa ? QStringLiteral("ادامه") : QStringLiteral("Continue")}; });
    }
    // Remembered before the tap, because the step stays `page` from one form page to the next and
    // the index is then the only sign that it moved on.
    const qint64 index = page->session().state().session.pageIndex;
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
    // The outcome of the wait is not checked here. If the page did not change, the loop answers it
    // again until the cap, and the wait for the offer reports the failure.
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return !s.busy && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }
  ASSERT_TRUE(waitForStep(page, {PatientStep::offer}));
  shootKiosk(page, QStringLiteral("offer"),
             [](bool fa) { return QStringList{fa ? QStringLiteral("یک قدم دیگر") : QStringLiteral("One more step")}; });
  // The offer's large button accepts the assistant; the pages that follow must then have `ai` set.
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);

  // The assistant's pages, each answered through the screen.
  ASSERT_TRUE(waitForStep(page, {PatientStep::page, PatientStep::readback}));
  bool corrected = false;
  for (int guard = 0; guard < 10 && page->session().state().session.step == PatientStep::page; ++guard) {
    // The form and the assistant share the step `page`, so this flag is what tells the two phases
    // apart.
    ASSERT_TRUE(page->session().state().session.ai);
    EXPECT_TRUE(shown<QPushButton>(page->screen(), QStringLiteral("page-left")));
    // On the assistant's first page there is no earlier answer to change, so the correction waits
    // for a page with some history behind it. It is done once; the check after the loop fails if
    // the chance never came.
    if (!corrected && !page->session().state().session.history.empty()) {
      // An earlier answer changed through the correction sheets.
      corrected = true;
      QTest::mouseClick(shown(page->screen(), QStringLiteral("page-correct")), Qt::LeftButton);
      QTest::mouseClick(shown(page->scope(), QStringLiteral("correction-0")), Qt::LeftButton);
      QWidget* sheet = shown(page->scope(), QStringLiteral("correction-answer"));
      ASSERT_TRUE(sheet);
      // The corrected question can be of any kind, as the engine picks it, so the card is asked
      // what it offers: tiles, then a number box, then a text box. The new answer goes in through
      // the card's widgets, which is what enables Save.
      QuestionCard* card = sheet->findChild<QuestionCard*>();
      ASSERT_TRUE(card);
      if (!card->tiles().isEmpty()) QTest::mouseClick(card->tiles().first(), Qt::LeftButton);
      else if (card->numberBox()) card->numberBox()->setText(QStringLiteral("3"));
      else if (card->textBox()) card->textBox()->setPlainText(QStringLiteral("Since last week"));
      settleEvents();
      auto* save = sheet->findChild<PatientBigButton*>();
      ASSERT_TRUE(save);
      ASSERT_TRUE(save->isEnabled()) << "a new answer that fits";
      QTest::mouseClick(save, Qt::LeftButton);
      // The notice passes in either language, because this test runs with both interview languages
      // and the picture looks change the app's own language on the way.
      EXPECT_TRUE(AppHarness::sawNotice(app_.appWindow(), [](const QString& m) {
        return m.startsWith(QStringLiteral("Saved")) || m.startsWith(QString::fromUtf8("ثبت شد"));
      }));
    }
    // The correction dealt with an earlier answer, so the page in hand still has to be filled
    // before it can be sent.
    answerKioskPage(page->session());
    settleEvents();
    expectDictationOnlyWithTheEngine(page->screen(), true);
    const qint64 index = page->session().state().session.pageIndex;
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
    // After an assistant page the session may rest in `waiting` while the next one is prepared.
    // That step is neither busy nor a page, so without naming it the wait would end there and the
    // loop would stop early.
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return !s.busy && s.step != PatientStep::waiting && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }

  EXPECT_TRUE(corrected) << "the engine asked more than one page";

  // The read-back: one line corrected, a closing word added, sent.
  ASSERT_TRUE(waitForStep(page, {PatientStep::readback}));
  const PatientSessionState& readback = page->session().state().session;
  ASSERT_FALSE(readback.readback.empty());
  shootKiosk(page, QStringLiteral("readback"),
             [](bool fa) { return QStringList{fa ? QStringLiteral("ثبت و ادامه") : QStringLiteral("Send")}; });
  QWidget* card = shown(page->screen(), QStringLiteral("readback-0"));
  ASSERT_TRUE(card);
  // The second tile says the line is not right, which opens the box for its correction.
  QTest::mouseClick(card->findChildren<ChoiceTile*>().at(1), Qt::LeftButton);
  settleEvents();
  auto* correction = shown<QPlainTextEdit>(page->screen(), QStringLiteral("readback-correction-0"));
  ASSERT_TRUE(correction);
  correction->setPlainText(QStringLiteral("It started on Monday"));
  auto* addition = shown<QPlainTextEdit>(page->screen(), QStringLiteral("interview.add"));
  ASSERT_TRUE(addition);
  // The read-back's boxes may be said, filed under the interview.
  for (const char* key : {"interview.add-field", "interview.extra-field"}) {
    // The dictation field carries the name of its box with "-field" added. Both the field and its
    // bar are checked, since a field may stand there without offering dictation, as on the form's
    // pages.
    auto* field = page->screen()->findChild<DictationField*>(QString::fromLatin1(key));
    ASSERT_TRUE(field && field->bar()) << key;
  }
  addition->setPlainText(QStringLiteral("My gum bleeds too"));
  // The text reaches the session as it is entered, before anything is sent, so the words are not
  // lost if another tap rebuilds the screen.
  EXPECT_EQ(page->session().state().session.addition, QStringLiteral("My gum bleeds too"));
  QTest::mouseClick(shown(page->screen(), QStringLiteral("readback-all")), Qt::LeftButton);
  settleEvents();
  const PatientSessionState& afterAll = page->session().state().session;
  EXPECT_EQ(afterAll.readbackAnswers.at(0).ok, false) << "a typed correction keeps its line";
  for (int i = 1; i < int(afterAll.readback.size()); ++i) EXPECT_EQ(afterAll.readbackAnswers.at(i).ok, true);
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("readback-send")), Qt::LeftButton);

  // The report, then the thanks.
  ASSERT_TRUE(waitForStep(page, {PatientStep::report}));
  shootKiosk(page, QStringLiteral("report"), [](bool fa) {
    return QStringList{fa ? QStringLiteral("پیش از ویزیت شما") : QStringLiteral("Before your visit")};
  });
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::thanks}));
  // The return is armed as soon as the thanks appear. The kiosk's clock stands still while the
  // pictures are taken, however long that takes in real time, so the minute is still whole
  // afterwards.
  EXPECT_TRUE(page->returnArmed());
  shootKiosk(page, QStringLiteral("thanks"),
             [](bool fa) { return QStringList{fa ? QStringLiteral("ممنون") : QStringLiteral("Thank you")}; });
  QTest::mouseClick(shown(page->screen(), QStringLiteral("rating-3")), Qt::LeftButton);
  // The rating is saved through the session after the tap, so it is waited for before the clock is
  // moved and the page may go away.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return page->session().state().rating == 3; }));
  // A minute later, on the test's clock, the device is back at the check-in
  // tablet, which holds the window in patient mode for the next patient.
  advance(std::chrono::seconds(59));
  // At 59 seconds the thanks must still be there, and two more make 61, just past the minute. The
  // pair of checks catches a return that comes too early as well as one that does not come.
  EXPECT_EQ(app_.pageAs<PatientModePage>(), page);
  advance(std::chrono::seconds(2));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app_.location() == QStringLiteral("/interview-check-in"); }))
      << app_.location().toStdString();
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app_.pageAs<SelfCheckInPage>() != nullptr; }));
  // Arriving at the tablet must not release patient mode on the way: the next patient is about to
  // pick the device up, and the staff's pages have to stay out of reach between the two.
  EXPECT_TRUE(mode.active());
  // The screenshots' resizes take the full-screen state off; what patient mode
  // puts on the window and takes off only when it lets go is its frameless, on-top hold.
  EXPECT_TRUE(window->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint))
      << "the tablet keeps the window held";
}

INSTANTIATE_TEST_SUITE_P(Languages, PatientModeRunTest, ::testing::Values("en", "fa"));

// Walks the exit in the order staff and patients would meet it: the idle curtain, a first lock of
// one minute, a second of two, then the right code and the menu. The kiosk's clock makes the
// countdown exact to the second.
TEST_F(PatientModeAppTest, OnlyTheStaffExitCodeLeavesAndWrongCodesLockThePadLongerEachTimeCountingDown) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString id = QStringLiteral("iv-kiosk-exit");
  openInterview(id, QStringLiteral("fa"));
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  EXPECT_EQ(page->localeScope()->layoutDirection(), Qt::RightToLeft) << "the interview's language";

  // Three minutes untouched: the curtain asks whether the form is still theirs.
  advance(std::chrono::seconds(181));
  // 181 seconds is one past the three minutes. The curtain at this point is a question to the
  // patient and not a lock, so it lifts without a code; the locked kind is tested after a restart
  // and after half an hour.
  ASSERT_TRUE(page->scope()->curtainDown());
  EXPECT_FALSE(page->scope()->locked());
  shootKiosk(page, QStringLiteral("curtain"),
             [](bool fa) { return QStringList{fa ? QStringLiteral("ادامه") : QStringLiteral("Continue")}; });
  QTest::mouseClick(shown(page->scope(), QStringLiteral("curtain-continue")), Qt::LeftButton);
  EXPECT_FALSE(page->scope()->curtainDown()) << "a tap lifts the plain curtain";

  // Help, Staff login, the pad: five wrong codes lock it for a minute.
  QTest::mouseClick(shown(page, QStringLiteral("patient-help")), Qt::LeftButton);
  QTest::mouseClick(shown(page->scope(), QStringLiteral("help-staff")), Qt::LeftButton);
  auto* pad = shown<ExitCodePad>(page->scope(), QStringLiteral("exit-code-pad"));
  ASSERT_TRUE(pad);
  // `typeCode()` waits for each check to finish, so five calls are five counted tries. The fifth
  // locks the pad, which stays open to show how long is left.
  for (int i = 0; i < 5; ++i) typeCode(page->scope(), QStringLiteral("111111"));
  EXPECT_TRUE(pad->isVisible());
  // The line is in Persian with Persian digits, 60 seconds, because this interview was opened in
  // Persian.
  EXPECT_EQ(pad->line(), QString::fromUtf8("تلاش‌ها زیاد شد. ۶۰ ثانیه صبر کنید."));
  for (QPushButton* key : pad->keys()) EXPECT_FALSE(key->isEnabled()) << key->objectName().toStdString();
  shootAndCheckEveryLook(
      QStringLiteral("patient_mode"), QStringLiteral("exit_pad_locked"), page->localeScope(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        page->localeScope()->setPersian(fa);
        settleEvents();
      },
      [](bool fa) { return QStringList{fa ? QStringLiteral("فقط کارکنان") : QStringLiteral("Staff only")}; });
  // Puts the interview's language back after the looks, as the countdown lines below are compared
  // in Persian.
  page->localeScope()->setPersian(true);
  // Goes to the pad directly, past the disabled buttons, to prove that the pad itself refuses a
  // digit while locked and does not depend on its keys being greyed out.
  pad->press(2);
  EXPECT_TRUE(pad->code().isEmpty()) << "no digit while locked";
  EXPECT_TRUE(app_.registry().get<PatientModeState>().active());
  // The pad counts the lock down as it runs.
  advance(std::chrono::seconds(1));
  // One second into the minute leaves 59; the next 58 bring the total to 59 and leave 1. The line
  // has to be renewed by the timer alone, since nobody touches the pad in between.
  EXPECT_EQ(pad->shownLine(), QString::fromUtf8("تلاش‌ها زیاد شد. ۵۹ ثانیه صبر کنید."));
  advance(std::chrono::seconds(58));
  EXPECT_EQ(pad->shownLine(), QString::fromUtf8("تلاش‌ها زیاد شد. ۱ ثانیه صبر کنید."));

  // After the minute five more wrong codes lock it for two, and the
  // device's clock set back two hours changes nothing of that.
  advance(std::chrono::seconds(2));
  // 1 + 58 + 2 seconds make 61, just past the lock, and the keys work again without the pad being
  // reopened.
  for (QPushButton* key : pad->keys()) EXPECT_TRUE(key->isEnabled()) << key->objectName().toStdString();
  for (int i = 0; i < 5; ++i) typeCode(page->scope(), QStringLiteral("222222"));
  // The second lock is twice the first, 120 seconds for another five misses, so waiting out one
  // lock does not bring back the short one.
  EXPECT_EQ(pad->shownLine(), QString::fromUtf8("تلاش‌ها زیاد شد. ۱۲۰ ثانیه صبر کنید."));
  // The lock has to be measured by time that passed, not by the time of day. After this change and
  // 119 seconds, 1 second must be left; an end kept as a clock time would still be 7,201 seconds
  // away.
  timers_->setWallClock(timers_->now().add(-std::chrono::hours(2)));
  advance(std::chrono::seconds(119));
  EXPECT_EQ(pad->shownLine(), QString::fromUtf8("تلاش‌ها زیاد شد. ۱ ثانیه صبر کنید."));
  for (QPushButton* key : pad->keys()) EXPECT_FALSE(key->isEnabled()) << key->objectName().toStdString();

  // Then the right code opens the staff menu; its "Leave" ends patient
  // mode, and the staff's pages are back: the interview's report, the page
  // below the kiosk's route.
  advance(std::chrono::seconds(1));
  // The pad is looked up anew and its keys checked once the last second is over, before the right
  // code is typed; a digit pressed on a disabled key would simply be lost.
  pad = shown<ExitCodePad>(page->scope(), QStringLiteral("exit-code-pad"));
  ASSERT_TRUE(pad);
  for (QPushButton* key : pad->keys()) EXPECT_TRUE(key->isEnabled()) << key->objectName().toStdString();
  typeCode(page->scope(), kCode);
  QWidget* menu = shown(page->scope(), QStringLiteral("staff-menu"));
  ASSERT_TRUE(menu);
  EXPECT_TRUE(shown(menu, QStringLiteral("staff-back")));
  EXPECT_TRUE(shown(menu, QStringLiteral("staff-end")));
  QTest::mouseClick(shown(menu, QStringLiteral("staff-leave")), Qt::LeftButton);
  // The page was opened without `from=check-in`, so leaving leads to the interview's own address
  // and not to the check-in tablet.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app_.location() == QStringLiteral("/interviews/") + id; }))
      << app_.location().toStdString();
  EXPECT_TRUE(app_.pageAs<InterviewReportPage>());
  EXPECT_FALSE(app_.registry().get<PatientModeState>().active());
  // The rail comes back some time after the route has changed, so it is waited for and not read at
  // once.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app_.frame()->rail()->isVisible(); }));
  EXPECT_TRUE(runTask(app_.registry().get<InterviewRepository>().getInterview(id))->isOpen())
      << "leaving keeps the form open";
}

// An exit code kept at an older, cheaper count (an earlier build's) is made
// anew at the current cost once staff type it right, in the clinic's
// settings on this device and on the server.
TEST_F(PatientModeAppTest, ARightExitCodeOfAnOlderCountIsKeptAnewAtTheCurrentCost) {
  ASSERT_TRUE(startSignedIn());
  // Made at 20,000 rounds so that it differs in cost from a hash made now. The same code lies
  // behind both, which is why it must still open the pad.
  const QString older = PinHasher::hashNow(kCode, 20000);
  storeExitCodeHash(older);
  // `storeExitCodeHash()` waits for any code to be present; this makes sure it is the older hash,
  // as otherwise the test could pass without a change having taken place.
  ASSERT_EQ(ClinicConfig::instance().interview.exitCodeHash, older);
  const QString id = QStringLiteral("iv-kiosk-rehash");
  openInterview(id, QStringLiteral("en"));
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  QTest::mouseClick(shown(page, QStringLiteral("patient-help")), Qt::LeftButton);
  QTest::mouseClick(shown(page->scope(), QStringLiteral("help-staff")), Qt::LeftButton);
  typeCode(page->scope(), kCode);
  EXPECT_TRUE(shown(page->scope(), QStringLiteral("staff-menu"))) << "the code the older form holds still serves";
  // A missing hash reads as an empty text, so it would count as changed in the wait below; the
  // prefix check that follows is what rules that out.
  const auto current = [] { return ClinicConfig::instance().interview.exitCodeHash.value_or(QString()); };
  // The renewal happens after the menu has opened, so staff do not wait for it, and the test polls
  // for the hash to change.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return current() != older; }));
  // The stored form names its method and its round count before the rest, so the prefix alone
  // shows that the current cost was used.
  EXPECT_TRUE(current().startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kExitCodeIterations)))
      << current().toStdString();
  // A hash of the right shape could still belong to something else. Checking the code against it
  // proves that staff can get out with the same digits next time.
  EXPECT_TRUE(runTask(verifyExitCode(kCode, current())));
  const QString clinicId = app_.registry().get<ClinicSession>().clinicId;
  // The server's copy arrives by sync, later than the one on the device, and is checked by looking
  // for the new hash inside the stored interview settings.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app_.backend().row(QStringLiteral("clinic_settings"), clinicId);
    return row && jsonString(*row, "interview_json").contains(current());
  })) << "the new form reached the server";
}

// Stops the app in the middle of patient mode and starts it again. It must come back on the same
// page behind a locked curtain, and the second half then uses that page to try the half-hour lock
// and the ways of dismissing its pad.
TEST_F(PatientModeAppTest, AnAppStoppedInPatientModeStartsOnThePatientsPageLocked) {
  ASSERT_TRUE(startSignedIn());
  // Stored in the clinic's settings, because the code has to be there to check after the restart.
  // With a code known to one run alone the app starts out of patient mode, as a later test shows.
  storeExitCode();
  const QString id = QStringLiteral("iv-kiosk-restart");
  openInterview(id, QStringLiteral("en"));
  const QString at = QStringLiteral("/interviews/") + id + QStringLiteral("/patient");
  ASSERT_TRUE(app_.go(at));
  ASSERT_TRUE(kioskPage());
  // The page and the services of the first run are not used beyond this point; the page and the
  // state are fetched again below.
  ASSERT_TRUE(app_.restart());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app_.location() == at; })) << app_.location().toStdString();
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(app_.registry().get<PatientModeState>().active());
  EXPECT_TRUE(page->scope()->curtainDown());
  EXPECT_TRUE(page->scope()->locked()) << "never the staff's session";
  setExitCode();
  // A tap on the locked curtain asks for the code; a wrong one keeps it down.
  QTest::mouseClick(shown(page->scope(), QStringLiteral("curtain-continue")), Qt::LeftButton);
  // The pad stays open after a wrong code, so the second call types into it without tapping the
  // curtain again.
  typeCode(page->scope(), QStringLiteral("000000"));
  EXPECT_TRUE(page->scope()->curtainDown());
  typeCode(page->scope(), kCode);
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !page->scope()->curtainDown(); }));
  EXPECT_EQ(app_.location(), at);

  // Half an hour untouched: the curtain locks even under the plain one.
  // Its Continue and its "No" ask for the code; the pad's Cancel, or a tap
  // outside it, leaves the curtain down and locked, and nobody handed back.
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  // 200 seconds is past the three minutes but well short of half an hour, so the curtain is down
  // and still unlocked.
  advance(std::chrono::seconds(200));
  EXPECT_TRUE(page->scope()->curtainDown());
  EXPECT_FALSE(page->scope()->locked());
  // 200 + 1601 make 1801 seconds, one past half an hour. The curtain was already down by then, so
  // the lock must come from the continued idleness and not from the curtain falling.
  advance(std::chrono::seconds(1601));
  ASSERT_TRUE(page->scope()->locked());
  // Tries both buttons of the locked curtain with both ways of dropping the pad, four rounds in
  // all. Each round needs the curtain still down and locked, so a round that let something through
  // fails the one after it as well.
  for (const char* button : {"curtain-continue", "curtain-no"})
    for (const bool cancel : {true, false}) {
      // Adds the button and the way of closing to any failure inside the loop, which would
      // otherwise look the same in all four rounds.
      SCOPED_TRACE(std::string(button) + (cancel ? ", Cancel" : ", a tap outside"));
      QWidget* pressed = shown(page->scope(), QString::fromLatin1(button));
      ASSERT_TRUE(pressed) << "the locked curtain is still there";
      QTest::mouseClick(pressed, Qt::LeftButton);
      QPointer<QWidget> sheet = shown(page->scope(), QStringLiteral("exit-code-sheet"));
      ASSERT_TRUE(sheet);
      if (cancel) QTest::mouseClick(shown(sheet, QStringLiteral("pad-cancel")), Qt::LeftButton);
      else QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
      EXPECT_TRUE(AppHarness::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
      settleEvents();
      EXPECT_TRUE(page->scope()->curtainDown());
      EXPECT_TRUE(page->scope()->locked());
      // "No" hands the device back once the code has been given. A pad that was dismissed must not
      // do it, so the step has to be the welcome still.
      EXPECT_EQ(page->session().state().session.step, PatientStep::welcome);
    }
  // "No" with the code hands the device back.
  QTest::mouseClick(shown(page->scope(), QStringLiteral("curtain-no")), Qt::LeftButton);
  typeCode(page->scope(), kCode);
  // The code does two things here: it lifts the curtain and it carries out the "No" that asked for
  // it, so the page ends on the hand-back screen and not on the welcome.
  EXPECT_TRUE(waitForStep(page, {PatientStep::notMe}));
  EXPECT_FALSE(page->scope()->curtainDown());
  EXPECT_TRUE(shown(page->screen(), QStringLiteral("patient-hand-back")));

  // Staff find only the way out, the form still open.
  QTest::mouseClick(shown(page, QStringLiteral("patient-help")), Qt::LeftButton);
  QTest::mouseClick(shown(page->scope(), QStringLiteral("help-staff")), Qt::LeftButton);
  typeCode(page->scope(), kCode);
  QWidget* menu = shown(page->scope(), QStringLiteral("staff-menu"));
  ASSERT_TRUE(menu);
  // After the hand-back there is no patient to go back to and no form to end from here, so these
  // two entries must be missing from the menu altogether, not just hidden or disabled.
  EXPECT_FALSE(menu->findChild<QPushButton*>(QStringLiteral("staff-back")));
  EXPECT_FALSE(menu->findChild<QPushButton*>(QStringLiteral("staff-end")));
  // Looked up as a button, since its text is compared below. The words are picked by the language
  // of the page outside the patient's scope, so the check holds whichever language the app runs
  // in.
  auto* leave = shown<QPushButton>(menu, QStringLiteral("staff-leave"));
  ASSERT_TRUE(leave);
  // In the staff's language, the app's, whatever the patient's.
  EXPECT_EQ(leave->text(), AppDate::isFa(page)
                               ? QString::fromUtf8("خروج از حالت بیمار (فرم باز می‌ماند)")
                               : QStringLiteral("Leave patient mode (the form stays open)"));
}

// What a patient types at the kiosk that one of the shipped emergency rules
// catches, and the first aid shown to them, in the interview's language.
struct FirstAidCase {
  const char* lang;
  // Texts in these cases are UTF-8, as half of them are Persian, and are read with `fromUtf8`; the
  // language code is plain ASCII.
  const char* words;
  const char* firstAid;
};

class PatientModeFirstAidTest : public PatientModeAppTest, public ::testing::WithParamInterface<FirstAidCase> {};

// The emergency is told in words alone, in the free-text reason. Sending the page must lead to the
// emergency screen instead of the next page, with the one instruction that belongs to what was
// said.
TEST_P(PatientModeFirstAidTest, AnEmergencyToldInTheFormShowsTheRulesFirstAid) {
  const FirstAidCase c = GetParam();
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString lang = QString::fromLatin1(c.lang);
  const QString id = QStringLiteral("iv-first-aid-") + lang;
  openInterview(id, lang);
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
  // Set before `answerKioskPage()` fills in the rest, and the test relies on the filler leaving an
  // answer that is already there. If it overwrote the reason, no rule would fire.
  InterviewAnswer told;
  told.q = QStringLiteral("complaint.main");
  told.text = QString::fromUtf8(c.words);
  page->session().setAnswer(told);
  answerKioskPage(page->session(), lang == u"fa");
  settleEvents();
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::emergency}));
  const QString expected = QString::fromUtf8(c.firstAid);
  // Checks the session first and the screen after it, so a failure tells whether the wrong text
  // was chosen or the right one was not shown.
  EXPECT_EQ(page->session().state().session.firstAid, std::optional<QString>(expected));
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    for (PatientInfoLine* line : page->screen()->findChildren<PatientInfoLine*>())
      if (line->isVisible() && line->text() == expected) return true;
    return false;
  })) << "shown on the emergency screen";
}

// Three dangers, each in both languages. The swelling cases name a fever along with the swelling,
// and the Persian instructions write their numbers in Persian digits, so the comparison is exact
// to the character.
INSTANTIATE_TEST_SUITE_P(
    ShippedRules, PatientModeFirstAidTest,
    ::testing::Values(
        FirstAidCase{"en", "I can't breathe", "If breathing gets harder, call 115 now."},
        FirstAidCase{
            "fa", "تنگی نفس دارم",
            "اگر نفس کشیدن سخت‌تر شد، همین حالا با ۱۱۵ تماس بگیرید."},
        FirstAidCase{"en", "swelling and a fever since yesterday",
                     "Show this screen to the staff now; a swelling that reaches the eye or neck needs care at "
                     "once."},
        FirstAidCase{
            "fa", "ورم دارم و تب کرده‌ام",
            "همین حالا این صفحه را به کارکنان مطب نشان دهید؛ ورمی که به چشم یا گردن برسد فوراً رسیدگی می‌خواهد."},
        FirstAidCase{"en", "the bleeding won't stop", "Bite firmly on a clean gauze for 20 minutes."},
        FirstAidCase{"fa", "خونریزی شدید دارم", "یک گاز تمیز روی محل بگذارید و ۲۰ دقیقه محکم گاز بگیرید."}));

// A patient types in a box and then taps a choice once, as a finger does: a
// press and a release at one place of the screen. The one tap chooses, in
// either language, whatever leaving the box changes on the page.
class PatientModeFirstTapTest : public PatientModeAppTest, public ::testing::WithParamInterface<const char*> {};

// Looks for a tap that is lost because the first press merely takes the focus out of the text box.
// The whole sequence is played through the window, with events settled between press and release,
// as a slow finger would leave time for the page to change.
TEST_P(PatientModeFirstTapTest, TheFirstTapOnAChoiceRightAfterTypingChoosesIt) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  {
    const char* lang = GetParam();
    const QString id = QStringLiteral("iv-first-tap-") + QLatin1String(lang);
    openInterview(id, QLatin1String(lang));
    ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
    PatientModePage* page = kioskPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
    auto* box = shown<QPlainTextEdit>(page->screen(), QStringLiteral("t-complaint.main"));
    ASSERT_TRUE(box);
    // Events are sent to the window and not to a widget, so Qt itself finds the target and moves
    // the focus. `QTest::mouseClick` on the tile would deliver straight to it and hide the very
    // problem this test is for.
    QWindow* screen = page->window()->windowHandle();
    ASSERT_TRUE(screen);
    const auto tap = [&](QWidget* w) {
      // Scrolled to the middle of the page's room first, as a patient scrolls to it.
      for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
          // A margin of a third of the viewport above and below brings the widget towards the
          // middle, away from the edges where something laid over the page could take the tap. The
          // nearest scroll area is enough, so the loop stops there.
          area->ensureWidgetVisible(w, 0, area->viewport()->height() / 3);
          break;
        }
      settleEvents();
      // Worked out once, after the scrolling has settled, and used for press and release alike. If
      // leaving the box shifted the page in between, the release would land beside the tile and
      // choose nothing, which is what must not happen.
      const QPoint at = w->mapTo(page->window(), w->rect().center());
      QTest::mousePress(screen, Qt::LeftButton, {}, at);
      settleEvents();
      QTest::mouseRelease(screen, Qt::LeftButton, {}, at);
      settleEvents();
    };
    // A window has to be active for its widgets to get the keyboard focus; without this
    // `hasFocus()` below could stay false however the box is tapped.
    QApplication::setActiveWindow(page->window());
    // A text edit takes its mouse events on its viewport. The box is no `QScrollArea` in Qt's
    // class tree, so the search in `tap` passes over it and finds the page's own scroll area.
    tap(box->viewport());
    ASSERT_TRUE(AppHarness::waitUntil([&] { return box->hasFocus(); }));
    QTest::keyClicks(box, QStringLiteral("My tooth hurts"));
    settleEvents();
    QuestionCard* pain = nullptr;
    // The page's cards are searched by question and by visibility, so that a hidden card for the
    // same question is not the one tapped.
    for (QuestionCard* card : page->screen()->findChildren<QuestionCard*>())
      if (card->question().id == u"complaint.pain" && card->isVisible()) pain = card;
    ASSERT_TRUE(pain);
    ASSERT_FALSE(pain->tiles().isEmpty());
    // The first tile of the pain question is its "yes". This is the single tap under test; nothing
    // is clicked in between to take the focus off the box first.
    tap(pain->tiles().front());
    const InterviewAnswer* chosen = page->session().state().session.answers.find(QStringLiteral("complaint.pain"));
    // `find()` gives null when the question has no answer, which here means that the press moved
    // the focus and the choice was not made.
    ASSERT_TRUE(chosen) << "the first tap only took the focus";
    EXPECT_EQ(chosen->selected, std::vector<QString>{QStringLiteral("yes")});
    // The words typed before the tap must have survived it too: a page rebuilt on leaving the box
    // could keep the choice and drop the text.
    const InterviewAnswer* typed = page->session().state().session.answers.find(QStringLiteral("complaint.main"));
    ASSERT_TRUE(typed && typed->text);
    EXPECT_EQ(*typed->text, QStringLiteral("My tooth hurts"));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, PatientModeFirstTapTest, ::testing::Values("en", "fa"));

// Staff leave patient mode while a patient is halfway down a page: what was
// typed and tapped there is on the page again when the interview resumes.
TEST_F(PatientModeAppTest, WhatWasTypedOnThePageStaysWhenStaffLeaveAndResume) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString id = QStringLiteral("iv-resume-page");
  openInterview(id, QStringLiteral("en"));
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
  auto* box = shown<QPlainTextEdit>(page->screen(), QStringLiteral("t-complaint.main"));
  ASSERT_TRUE(box);
  box->setFocus();
  // Typed into the box and not set in the session, so that the way from the widget into the kept
  // draft is part of what is tested. The pain answer goes in through the session.
  QTest::keyClicks(box, QStringLiteral("A chipped front tooth"));
  InterviewAnswer pain;
  pain.q = QStringLiteral("complaint.pain");
  pain.selected = {QStringLiteral("no")};
  page->session().setAnswer(pain);
  settleEvents();
  ASSERT_TRUE(leaveKioskWithCode(*page, kCode));
  // The page has to be gone before the route is opened again, or `kioskPage()` could return the
  // old page, which still holds the answers in memory and would prove nothing.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !app_.pageAs<PatientModePage>(); }));
  // Waits for the store to finish its work before resuming, so that the draft read by the new page
  // is the last one written.
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));

  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  page = kioskPage();
  ASSERT_TRUE(page);
  // The interview resumes on the page itself and not at the welcome, as the patient had already
  // begun.
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
  const AnswerMap& answers = page->session().state().session.answers;
  ASSERT_TRUE(answers.find(QStringLiteral("complaint.main")));
  EXPECT_EQ(answers.find(QStringLiteral("complaint.main"))->text,
            std::optional(QStringLiteral("A chipped front tooth")));
  ASSERT_TRUE(answers.find(QStringLiteral("complaint.pain")));
  EXPECT_EQ(answers.find(QStringLiteral("complaint.pain"))->selected, std::vector<QString>{QStringLiteral("no")});
  // The earlier pointer belonged to the page that was closed, so the box is looked up again.
  // Session and box are checked apart: an answer kept in the session but not shown would make the
  // patient type it twice.
  box = shown<QPlainTextEdit>(page->screen(), QStringLiteral("t-complaint.main"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->toPlainText(), QStringLiteral("A chipped front tooth"));
  // Sent, the page's draft is done with: nothing comes back a second time.
  answerKioskPage(page->session());
  settleEvents();
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
  // What follows the first page depends on the form, so another page or the thanks will do; the
  // point is that the page was sent.
  ASSERT_TRUE(waitForStep(page, {PatientStep::page, PatientStep::thanks}));
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  // Once the page is sent its answers are part of the interview. A draft left behind would be laid
  // over a page again at the next resume.
  EXPECT_FALSE(runTask(app_.registry().get<InterviewRepository>().getDraft(id)));
}

// Each safety question that tells an emergency, answered yes at the kiosk
// beside a reason that names no danger: the patient sees the first aid in
// their language, the interview is urgent, and the staff's alert names the
// patient and what they reported.
struct SafetyAnswerCase {
  const char* lang;
  // Answered "yes" in this order before the rest of the page is filled. A follow-up comes after
  // the question it belongs to, since it is opened by that question's yes.
  std::vector<const char*> yes;
  const char* rules;  // every rule the alert names, joined with ","
  const char* firstAid;
};

class PatientModeSafetyAnswerTest : public PatientModeAppTest,
                                    public ::testing::WithParamInterface<SafetyAnswerCase> {};

// Follows one yes through everything it has to reach: the emergency screen, the urgency stored
// with the interview, and the alert the staff see. The first aid is in the patient's language,
// while the alert is read in English.
TEST_P(PatientModeSafetyAnswerTest, ASafetyQuestionsYesRaisesTheEmergencyWhateverWasTyped) {
  const SafetyAnswerCase c = GetParam();
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString lang = QString::fromLatin1(c.lang);
  // Built from the language and the rules, with the commas turned into dashes, so
  // "airway,swelling" in English becomes "iv-safety-en-airway-swelling" and each case has an
  // interview of its own.
  const QString id = QStringLiteral("iv-safety-") + lang + u'-' + QString::fromLatin1(c.rules).replace(u',', u'-');
  openInterview(id, lang);
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
  // A harmless reason on purpose, so that no rule about typed words can raise the emergency and
  // the yes alone has to do it.
  InterviewAnswer reason;
  reason.q = QStringLiteral("complaint.main");
  reason.text = lang == u"fa" ? QStringLiteral("برای معاینه آمده‌ام")
                              : QStringLiteral("I would like a check-up");
  page->session().setAnswer(reason);
  for (const char* q : c.yes) {
    InterviewAnswer yes;
    yes.q = QString::fromLatin1(q);
    yes.selected = {QStringLiteral("yes")};
    page->session().setAnswer(yes);
  }
  // Fills in what is left of the page so that it can be sent. The answers given above have to
  // stay, or the yes under test would be lost.
  answerKioskPage(page->session(), lang == u"fa");
  settleEvents();
  // The safety questions as the patient reads them, the follow-up open under a yes.
  if (c.yes.size() == 2 && QLatin1String(c.yes[1]) == u"safety.swelling.spreading") {
    QuestionCard* swelling = nullptr;
    for (QuestionCard* card : page->screen()->findChildren<QuestionCard*>())
      if (card->question().id == u"safety.swelling") swelling = card;
    ASSERT_TRUE(swelling);
    ASSERT_EQ(swelling->followUpCards().size(), 1) << "the spreading question opens under the swelling's yes";
    // Found again for each look: a new language makes the cards again.
    const auto scrollToSafety = [&] {
      // Finds the visible swelling card, walks up to the nearest scroll area and stops there. The
      // margin of 80 pixels leaves some of the page around the card in view.
      for (QuestionCard* card : page->screen()->findChildren<QuestionCard*>())
        if (card->question().id == u"safety.swelling" && card->isVisible())
          for (QWidget* up = card->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
              area->ensureWidgetVisible(card, 0, 80);
              return;
            }
    };
    app_.appWindow()->resize(1280, 800);
    page->localeScope()->resize(1280, 800);
    shootAndCheckEveryLook(
        QStringLiteral("patient_mode"), lang + QStringLiteral("-safety_questions"), page->localeScope(),
        [&](bool fa, bool dark) {
          app_.setLook(fa, dark);
          page->localeScope()->setPersian(fa);
          settleEvents();
          // Scrolled after the language has settled, since the new cards do not exist before that,
          // and settled once more so that the picture shows the scrolled position.
          scrollToSafety();
          settleEvents();
        },
        [](bool fa) { return QStringList{fa ? QStringLiteral("ادامه") : QStringLiteral("Continue")}; });
    // The looks leave the page in either language, and the first aid checked below is in the
    // interview's.
    page->localeScope()->setPersian(lang == u"fa");
    settleEvents();
  }
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::emergency}));
  const QString expected = QString::fromUtf8(c.firstAid);
  EXPECT_EQ(page->session().state().session.firstAid, std::optional<QString>(expected));
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    for (PatientInfoLine* line : page->screen()->findChildren<PatientInfoLine*>())
      if (line->isVisible() && line->text() == expected) return true;
    return false;
  })) << "shown on the emergency screen";

  // Read from the repository and not from the session, as the staff's pages work from what was
  // stored.
  const auto held = runTask(app_.registry().get<InterviewRepository>().getInterview(id));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->urgency, UrgencyTier::emergency);
  const auto patient = runTask(app_.registry().get<PatientRepository>().getPatientById(held->patientId));
  ASSERT_TRUE(patient);
  // The alert's id is made of the clinic, the kind, the interview and the tier. Looking it up
  // whole means that an alert for another interview, or for a lower tier, does not count.
  const QString alertId =
      app_.demoClinicId() + QStringLiteral(":interview_urgent:") + id + QStringLiteral(":emergency");
  AlertCenter& center = app_.registry().get<AlertCenter>();
  std::optional<Alert> alert;
  // The alert is raised apart from the patient's screen, so it is waited for. One that is already
  // resolved is passed over, since staff would no longer see it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Alert& a : center.view().alerts)
      if (a.id == alertId && !a.resolvedAt) alert = a;
    return alert.has_value();
  })) << "no staff alert";
  const QString body = alertBody(lookupAppLocalizations(QLocale(QLocale::English)), *alert);
  EXPECT_TRUE(body.contains(patient->firstName.trimmed())) << body.toStdString();
  // The alert holds its rules as one text joined with commas. Each expected rule has to be among
  // them; their order does not matter and further rules are not refused.
  const QStringList rules = jsonString(alert->args, "rules").split(u',');
  for (const QString& rule : QString::fromLatin1(c.rules).split(u','))
    EXPECT_TRUE(rules.contains(rule)) << rules.join(u',').toStdString();
}

// In the last case two rules hold and the alert lists both, but the patient gets one instruction,
// the one for breathing. A swelling that is not said to spread is named "swelling" there and not
// "spreading_swelling".
INSTANTIATE_TEST_SUITE_P(
    ShippedSafetyQuestions, PatientModeSafetyAnswerTest,
    ::testing::Values(
        SafetyAnswerCase{"en", {"safety.breathing"}, "airway", "If breathing gets harder, call 115 now."},
        SafetyAnswerCase{
            "fa",
            {"safety.breathing"},
            "airway",
            "اگر نفس کشیدن سخت‌تر شد، همین حالا با ۱۱۵ تماس بگیرید."},
        SafetyAnswerCase{"en",
                         {"safety.swelling", "safety.swelling.spreading"},
                         "spreading_swelling",
                         "Show this screen to the staff now; a swelling that reaches the eye or neck needs care "
                         "at once."},
        SafetyAnswerCase{
            "fa",
            {"safety.swelling", "safety.swelling.spreading"},
            "spreading_swelling",
            "همین حالا این صفحه را به کارکنان مطب نشان دهید؛ ورمی که به چشم یا گردن برسد فوراً رسیدگی می‌خواهد."},
        SafetyAnswerCase{"en", {"safety.bleeding"}, "bleeding", "Bite firmly on a clean gauze for 20 minutes."},
        SafetyAnswerCase{
            "fa", {"safety.bleeding"}, "bleeding", "یک گاز تمیز روی محل بگذارید و ۲۰ دقیقه محکم گاز بگیرید."},
        // Both told: the alert names both.
        SafetyAnswerCase{"en",
                         {"safety.swelling", "safety.breathing"},
                         "airway,swelling",
                         "If breathing gets harder, call 115 now."}));

// A swelling "Yes" the patient changes back to "No" keeps the interview's
// "see today" (a person judges it), and says so: the report's banner and the
// staff alert tell that the answer which raised it was changed. The patient
// is no longer told to be seen today.
TEST_F(PatientModeAppTest, ASwellingYesTakenBackIsShownAsTakenBackOnTheReportAndTheAlert) {
  ASSERT_TRUE(startSignedIn());
  // The notices and the report's banner are compared word for word in English, so the app's
  // language is fixed whatever the machine's own is.
  runTask(app_.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  setExitCode();
  const QString id = QStringLiteral("iv-taken-back");
  openInterview(id, QStringLiteral("en"));
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
  const auto answer = [&](const char* q, const char* choice) {
    InterviewAnswer a;
    a.q = QString::fromLatin1(q);
    a.selected = {QString::fromLatin1(choice)};
    page->session().setAnswer(a);
  };
  InterviewAnswer reason;
  reason.q = QStringLiteral("complaint.main");
  reason.text = QStringLiteral("I would like a check-up");
  page->session().setAnswer(reason);
  // A swelling that does not spread asks for a visit today and is no emergency. The patient
  // therefore goes on to the next page, where the answer can still be taken back.
  answer("safety.swelling", "yes");
  answer("safety.swelling.spreading", "no");
  answerKioskPage(page->session(), false);
  const qint64 first = page->session().state().session.pageIndex;
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
  // Waits for the second page to be open and idle, because the urgency is judged when the first
  // one is sent and is read from the store right after.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const PatientSessionState& s = page->session().state().session;
    return !s.busy && s.step == PatientStep::page && s.pageIndex != first;
  }));
  InterviewRepository& interviews = app_.registry().get<InterviewRepository>();
  ASSERT_EQ(runTask(interviews.getInterview(id))->urgency, UrgencyTier::today);
  EXPECT_EQ(page->session().state().session.urgency, UrgencyTier::today) << "the patient is told while it is a Yes";

  // Back to the first page: the swelling is a "No" now.
  page->session().back();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const PatientSessionState& s = page->session().state().session;
    return !s.busy && s.step == PatientStep::page && s.pageIndex == first;
  }));
  // The yes was already sent and judged with the first page, so this replaces an answer the
  // interview has acted on, and the page has to be sent again for the change to count.
  answer("safety.swelling", "no");
  settleEvents();
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const PatientSessionState& s = page->session().state().session;
    return !s.busy && s.pageIndex != first;
  }));
  // The two values part here on purpose. The stored tier stays at today until a person has judged
  // it, while the session's falls to none, so that the patient is not told something that their
  // present answers no longer support.
  EXPECT_EQ(runTask(interviews.getInterview(id))->urgency, UrgencyTier::today) << "the tier stays";
  EXPECT_EQ(page->session().state().session.urgency, UrgencyTier::none)
      << "the patient is no longer told that the dentist should see her today";

  const QString alertId = app_.demoClinicId() + QStringLiteral(":interview_urgent:") + id + QStringLiteral(":today");
  AlertCenter& center = app_.registry().get<AlertCenter>();
  std::optional<Alert> alert;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Cleared at each poll, so that the result comes from the alerts as they are now and not from
    // an earlier round.
    alert.reset();
    for (const Alert& a : center.view().alerts)
      if (a.id == alertId && !a.resolvedAt && !jsonString(a.args, "takenBack").isEmpty()) alert = a;
    return alert.has_value();
  })) << "the alert tells that the answer was taken back";
  // Names the rule whose answer was changed. The id still ends in ":today", so it is the same
  // alert with a note added, not a second one.
  EXPECT_EQ(jsonString(alert->args, "takenBack"), u"swelling");
  const QString body = alertBody(lookupAppLocalizations(QLocale(QLocale::English)), *alert);
  EXPECT_TRUE(body.contains(QStringLiteral("The patient later changed the answer that raised it.")))
      << body.toStdString();

  // Staff leave patient mode and read the report.
  ASSERT_TRUE(leaveKioskWithCode(*page, kCode));
  // The kiosk refuses other routes while it holds the device, so the report can be opened only
  // after its page has gone.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app_.pageAs<PatientModePage>() == nullptr; }));
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id));
  auto* report = app_.pageAs<InterviewReportPage>();
  ASSERT_TRUE(report);
  ThemedLabel* takenBack = nullptr;
  // The banner is searched again at each poll, as the report loads after the page appears. Its
  // visibility is judged relative to the report, so a label that exists but is hidden in the
  // banner does not pass.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    takenBack = report->findChild<ThemedLabel*>(QStringLiteral("report:urgency:takenBack"));
    return takenBack && takenBack->isVisibleTo(report);
  })) << "the report's banner says the answer changed";
  EXPECT_EQ(takenBack->text(),
            QStringLiteral(
                "The patient later changed the answer that raised this. Check with them before you set it aside."));
  app_.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("patient_mode"), QStringLiteral("report_answer_taken_back"), app_.root()->window(),
      [&](bool fa, bool dark) { app_.setLook(fa, dark); },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral(u"بیمار بعداً جوابی را که این فوریت را پیش آورد تغییر داد. پیش "
                                               u"از کنار گذاشتنش با بیمار بررسی کنید.")
                              : QStringLiteral("The patient later changed the answer that raised this. Check with "
                                               "them before you set it aside.")};
      });
  // Back to light and English after the looks.
  app_.setLook(false, false);
}

// The demo clinic has no exit code: no way into patient mode opens, each
// opener says why; and a device left in patient mode by a clinic whose code
// is not there to check starts out of it.
TEST_F(PatientModeAppTest, WithoutAnExitCodeNoOpenerStartsPatientModeAndAHeldDeviceStartsOutOfIt) {
  ASSERT_TRUE(startSignedIn());
  // The test rests on the demo clinic having no code. Should it ever get one, this fails here
  // instead of in the checks on the notices.
  ASSERT_FALSE(ClinicConfig::instance().interview.hasExitCode());
  runTask(app_.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  PatientModeState& mode = app_.registry().get<PatientModeState>();
  const QString id = QStringLiteral("iv-kiosk-no-code");
  openInterview(id, QStringLiteral("en"));
  // The same sentence is expected from the settings' button and from the palette, so staff learn
  // the reason and the remedy whichever way they try.
  const QString why =
      QStringLiteral("Set the clinic's staff exit code first — it is the only way out of patient mode.");

  // The interview settings' tablet button.
  ASSERT_TRUE(app_.go(QStringLiteral("/admin/interview")));
  auto* tablet = qobject_cast<QAbstractButton*>(shown(app_.page(), QStringLiteral("checkInTablet")));
  ASSERT_TRUE(tablet);
  QTest::mouseClick(tablet, Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(app_.appWindow(), why));
  // The refusal is judged after routing has settled, so that a kiosk page opening late, behind the
  // notice, would still be caught.
  app_.waitSettled();
  EXPECT_EQ(app_.location(), QStringLiteral("/admin/interview"));
  EXPECT_FALSE(mode.active());

  // The palette's entry.
  ASSERT_TRUE(app_.pressInPalette({QStringLiteral("Open the waiting-room check-in tablet")}));
  EXPECT_TRUE(AppHarness::sawNotice(app_.appWindow(), why));
  app_.waitSettled();
  EXPECT_EQ(app_.location(), QStringLiteral("/admin/interview"));

  // Any other way to the kiosk's pages: a link, a restored location.
  for (const QString& kiosk :
       {QStringLiteral("/interview-check-in"), QStringLiteral("/interviews/") + id + QStringLiteral("/patient")}) {
    // These ways have no button to explain anything on, so what counts is the outcome: the
    // location is no kiosk path, neither kiosk page is open and patient mode is off.
    app_.go(kiosk);
    app_.waitSettled();
    EXPECT_FALSE(PatientMode::isKioskPath(app_.location())) << kiosk.toStdString();
    EXPECT_EQ(app_.pageAs<PatientModePage>(), nullptr);
    EXPECT_EQ(app_.pageAs<SelfCheckInPage>(), nullptr);
    EXPECT_FALSE(mode.active());
  }

  // A code known in this run only (the clinic's settings on the device hold
  // none): the app stopped in patient mode starts out of it, on the staff's pages.
  setExitCode();
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  ASSERT_TRUE(kioskPage());
  // Patient mode must really be on before the restart, or starting out of it would prove nothing.
  // The state is asked of the registry each time, as `mode` belongs to the first run.
  ASSERT_TRUE(app_.registry().get<PatientModeState>().active());
  ASSERT_TRUE(app_.restart());
  ASSERT_TRUE(app_.waitSettled());
  EXPECT_FALSE(app_.registry().get<PatientModeState>().active());
  EXPECT_FALSE(PatientMode::isKioskPath(app_.location())) << app_.location().toStdString();
  EXPECT_EQ(app_.pageAs<PatientModePage>(), nullptr);
  // The mark that the device was left in patient mode has to be removed as well, not just passed
  // over; otherwise a later start, with a code in the settings by then, could open on the kiosk.
  EXPECT_FALSE(app_.registry().get<Preferences>().contains(QString::fromLatin1(PatientMode::kHeldKey)))
      << "the next start is the staff's too";
}

TEST_F(PatientModeAppTest, AfterNotMeTheDeviceGoesBackToTheCheckInTabletAndStaysInPatientMode) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString id = QStringLiteral("iv-kiosk-not-me");
  openInterview(id, QStringLiteral("en"));
  // Opened as from the tablet, so that the hand-back has the tablet to return to.
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient?from=check-in")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  ASSERT_TRUE(page->session().state().firstName.size() > 0);
  // "I'm not ..." hands the device back; a minute later it is the tablet's
  // again, and the staff's pages stay shut.
  QPushButton* notMe = nullptr;
  // Found by how its English text begins, which works since the interview was opened in English;
  // the name that follows is whichever patient was picked.
  for (QPushButton* b : page->screen()->findChildren<QPushButton*>())
    if (b->text().startsWith(QStringLiteral("I'm not"))) notMe = b;
  ASSERT_TRUE(notMe);
  QTest::mouseClick(notMe, Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::notMe}));
  // One second past the minute that the hand-back screen waits before it returns.
  advance(std::chrono::seconds(61));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app_.pageAs<SelfCheckInPage>() != nullptr; }));
  EXPECT_EQ(app_.location(), QStringLiteral("/interview-check-in"));
  EXPECT_TRUE(app_.registry().get<PatientModeState>().active());
  // Checks the hidden rail besides the state, because the tablet's page is a different route and
  // could have brought the staff's frame back with it.
  EXPECT_FALSE(app_.frame()->rail()->isVisible());
}

// The waiting room's tablet, opened from the interview settings: a patient
// types their file number (Persian digits, blanks and case as they come) and
// their birth year in the Persian calendar, and their visit's interview opens
// in patient mode over the tablet; handed back, the tablet is there again,
// empty, in the clinic's language. Five searches that find nobody lock it.
// Five wrong look-ups lock the tablet's search for a minute, and the lock
// holds for the next check-in page too; the staff's exit code is counted
// apart, so the staff still leave with it.
TEST_F(PatientModeAppTest, WrongLookUpsLockTheTabletAcrossItsPagesButNotTheStaffCode) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  // Opens the tablet as staff do, from the interview settings, and gives null if any part of the
  // way is missing, which the caller checks. The QPointer matters because the page is closed and
  // replaced during the test.
  const auto openTablet = [&]() -> QPointer<SelfCheckInPage> {
    if (!app_.go(QStringLiteral("/admin/interview"))) return nullptr;
    QWidget* tablet = shown(app_.page(), QStringLiteral("checkInTablet"));
    if (!tablet) return nullptr;
    // The named widget may be the button itself or a frame around it, so the cast is tried first
    // and a search inside it second.
    QAbstractButton* open = qobject_cast<QAbstractButton*>(tablet);
    if (!open) open = tablet->findChild<QAbstractButton*>();
    if (!open) return nullptr;
    QTest::mouseClick(open, Qt::LeftButton);
    QPointer<SelfCheckInPage> page;
    AppHarness::waitUntil([&] { return (page = app_.pageAs<SelfCheckInPage>()) != nullptr; });
    return page;
  };
  QPointer<SelfCheckInPage> page = openTablet();
  ASSERT_TRUE(page);
  for (int i = 0; i < ExitCodeLockout::kMaxTries; ++i) {
    // Asserted before each try, so a lock that came after fewer misses than allowed would show
    // here with the number of the try.
    ASSERT_TRUE(page->startButton()->isEnabled()) << "try " << i;
    page->fileNumberField()->controller()->setText(QStringLiteral("Z-9"));
    page->birthYearField()->controller()->setText(QStringLiteral("1999"));
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    // From the second round on, the outcome already reads `notFound` from the try before, so
    // `busy()` has to be part of the condition.
    ASSERT_TRUE(
        AppHarness::waitUntil([&] { return !page->busy() && page->outcome() == SelfCheckInPage::Outcome::notFound; }));
  }
  EXPECT_FALSE(page->startButton()->isEnabled()) << "the fifth miss locks the search";

  // The staff code still opens: the patients' misses are not its own.
  QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("check-in-staff")), Qt::LeftButton);
  // The staff's pad is opened on the locked tablet and has to take the right code at once, with
  // nothing to wait out.
  typeCode(page->scope(), kCode);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app_.location() != QStringLiteral("/interview-check-in"); }))
      << app_.location().toStdString();

  // A new check-in page keeps the lock.
  page = openTablet();
  ASSERT_TRUE(page);
  // The clock has not been moved, so the minute is still running. The lock therefore has to live
  // outside the page, or leaving and reopening the tablet would give five new tries.
  EXPECT_FALSE(page->startButton()->isEnabled()) << "a new page hands no fresh tries";
  EXPECT_EQ(app_.registry().get<ExitCodeLockout>().failures(), 0) << "the exit code's count is its own";
}

TEST_F(PatientModeAppTest, APatientChecksInAtTheTabletAndTheirInterviewOpensOverIt) {
  ASSERT_TRUE(startSignedIn());
  setExitCode();
  const QString clinic = app_.demoClinicId();
  // Born on 1 June 1991, which falls in the Persian year 1370, the year typed below. The file
  // number is stored as "A-1024" and typed as "a ۱۰۲۴", so letter case, the dash, the blank and
  // the digits all differ.
  Json laleh = backendPatientRow(QStringLiteral("ci-p"), clinic, QStringLiteral("Laleh"), QStringLiteral("Kiosky"),
                                 QStringLiteral("09120000001"), QDate(1991, 6, 1));
  laleh["file_number"] = "A-1024";
  app_.backend().putRow(QStringLiteral("patients"), laleh);
  Json other = backendPatientRow(QStringLiteral("ci-q"), clinic, QStringLiteral("Omid"), QStringLiteral("Kiosky"),
                                 QStringLiteral("09120000002"), QDate(1991, 6, 1));
  // Reduces to the same file number as the first patient's, with the same birth date, so the two
  // can be told apart only by their visits.
  other["file_number"] = "a1024";
  app_.backend().putRow(QStringLiteral("patients"), other);
  // Midday of the clinic's day: a visit of today at any hour.
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime soon = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  // The visit that should be found: the first patient's, of today, with the patient arrived and
  // not yet in the chair.
  app_.backend().putRow(QStringLiteral("appointments"),
                        backendVisitRow(QStringLiteral("ci-v"), clinic, QStringLiteral("ci-p"), soon,
                                        QStringLiteral("arrived"), QStringLiteral("Chair 1")));
  // The same numbers, but already in the chair: not a patient who checks in.
  app_.backend().putRow(QStringLiteral("appointments"),
                        backendVisitRow(QStringLiteral("ci-w"), clinic, QStringLiteral("ci-q"), soon,
                                        QStringLiteral("in_chair"), QStringLiteral("Chair 2")));
  PatientRepository& patients = app_.registry().get<PatientRepository>();
  // Syncs at each poll until the second patient is on the device. The limit is 90,000 ms, as the
  // rows were written on the server's side and have to come through a whole sync.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(app_.registry().get<SyncEngine>().syncNow());
        return runTask(patients.getPatientById(QStringLiteral("ci-q"))).has_value();
      },
      90000));

  ASSERT_TRUE(app_.go(QStringLiteral("/admin/interview")));
  QWidget* tablet = shown(app_.page(), QStringLiteral("checkInTablet"));
  ASSERT_TRUE(tablet);
  QAbstractButton* open = qobject_cast<QAbstractButton*>(tablet);
  if (!open) open = tablet->findChild<QAbstractButton*>();
  ASSERT_TRUE(open);
  QTest::mouseClick(open, Qt::LeftButton);
  QPointer<SelfCheckInPage> page;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (page = app_.pageAs<SelfCheckInPage>()) != nullptr; }));
  EXPECT_EQ(app_.location(), QStringLiteral("/interview-check-in"));
  EXPECT_TRUE(app_.registry().get<PatientModeState>().active());
  app_.appWindow()->resize(1024, 768);
  shootAndCheckEveryLook(
      QStringLiteral("patient_mode"), QStringLiteral("check_in"), page->scope(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        // The tablet has its own language toggle instead of an interview's language, so the looks
        // press it as a patient would.
        page->languageToggle()->option(fa ? QStringLiteral("fa") : QStringLiteral("en"))->click();
        settleEvents();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("خوش آمدید"), QStringLiteral("شمارهٔ پرونده")}
                  : QStringList{QStringLiteral("Welcome"), QStringLiteral("File number")};
      });
  page->languageToggle()->option(QStringLiteral("en"))->click();
  // The choice is kept as an optional: false means that English was chosen, empty that nobody
  // chose. The difference is used below, where the hand-back has to clear it.
  ASSERT_EQ(page->chosenFa(), std::optional<bool>(false));

  const auto type = [](AppTextField* field, const QString& text) {
    field->lineEdit()->clear();
    for (const QChar c : text) {
      // Sends each character as a key press with its text, so that the field treats it as typing.
      // Setting the text through the controller would skip what the field does with keys, and
      // turning Persian digits into ASCII ones is part of the test.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field->lineEdit(), &press);
    }
  };
  type(page->fileNumberField(), QStringLiteral("a ۱۰۲۴"));
  type(page->birthYearField(), QStringLiteral("۱۳۷۰"));
  // The field shows ASCII digits after Persian ones were typed, "۱۳۷۰" as 1370, so the search gets
  // the year in one form whatever keyboard was used.
  EXPECT_EQ(page->birthYearField()->controller()->text(), QStringLiteral("1370"));
  QTest::mouseClick(page->startButton(), Qt::LeftButton);
  PatientModePage* kiosk = kioskPage();
  // The outcome and the tablet's message are printed on failure, since they tell whether nobody
  // was found or something else kept the kiosk from opening.
  ASSERT_TRUE(kiosk) << int(page->outcome()) << ' ' << page->message()->text().toStdString();
  ASSERT_TRUE(waitForStep(kiosk, {PatientStep::welcome}));
  EXPECT_TRUE(app_.location().endsWith(QStringLiteral("/patient?from=check-in"))) << app_.location().toStdString();
  const std::vector<Interview> started =
      runTask(app_.registry().get<InterviewRepository>().getForPatient(QStringLiteral("ci-p")));
  // Exactly one interview must have been started, tied to today's visit `ci-v`, so that the
  // check-in neither opens a second one nor leaves it without its appointment.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started.front().appointmentId, std::optional<QString>(QStringLiteral("ci-v")));
  EXPECT_EQ(kiosk->session().state().firstName, QStringLiteral("Laleh"));

  // Handed back: a minute later the tablet is there again, empty.
  QPushButton* notMe = nullptr;
  for (QPushButton* b : kiosk->screen()->findChildren<QPushButton*>())
    if (b->text().startsWith(QStringLiteral("I'm not"))) notMe = b;
  ASSERT_TRUE(notMe);
  QTest::mouseClick(notMe, Qt::LeftButton);
  ASSERT_TRUE(waitForStep(kiosk, {PatientStep::notMe}));
  advance(std::chrono::seconds(61));
  // The same page object must be showing again, since the kiosk was opened over it and did not
  // replace it. The `&& page` is needed because a deleted tablet would compare as null with null
  // and pass.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app_.pageAs<SelfCheckInPage>() == page.data() && page; }));
  EXPECT_EQ(app_.location(), QStringLiteral("/interview-check-in"));
  // What one patient typed must not be there for the next: the fields, the language and the result
  // of the search are each cleared.
  EXPECT_TRUE(page->fileNumberField()->controller()->text().isEmpty());
  EXPECT_FALSE(page->chosenFa().has_value()) << "the next patient starts in the clinic's language";
  EXPECT_EQ(page->outcome(), SelfCheckInPage::Outcome::none);

  // Five searches that find nobody: the fifth locks the tablet.
  for (int i = 1; i <= 5; ++i) {
    type(page->fileNumberField(), QStringLiteral("999"));
    type(page->birthYearField(), QStringLiteral("1990"));
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    // Waits for the search to finish before the outcome is read, and before the next round types
    // into the fields again.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->outcome(), SelfCheckInPage::Outcome::notFound);
  }
  EXPECT_FALSE(page->startButton()->isEnabled());
  // The language choice was cleared at the hand-back, so the message is in the clinic's language
  // and either wording is accepted.
  EXPECT_TRUE(page->message()->text().contains(u"Too many tries") ||
              page->message()->text().contains(QStringLiteral("تلاش‌ها زیاد شد")))
      << page->message()->text().toStdString();
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Every text the kiosk paints on one screen, with the places that paint
// Latin letters or ASCII digits named; and each box the patient types into
// starts at the right edge.
void expectAllPersian(PatientModePage* page, const QString& screen, int* furthestPill = nullptr) {
  settleEvents();
  QWidget* kiosk = page->localeScope();
  // The caller keeps this number across screens, starting from -1, and it holds the furthest block
  // marked so far. Left out, the pills are not looked at, as on the welcome or the read-back.
  if (furthestPill) {
    // The pills go forward only.
    for (int block = 2; block >= 0; --block) {
      // Searched from the last block down, so that the furthest marked pill is the one compared.
      // With 1 reached, a screen that marks 0 fails, and one that marks 1 or 2 passes.
      QWidget* pill = kiosk->findChild<QWidget*>(QStringLiteral("chip-%1").arg(block));
      if (!pill || !pill->property("current").toBool()) continue;
      EXPECT_GE(block, *furthestPill) << screen.toStdString() << ": the pills stepped back";
      *furthestPill = std::max(*furthestPill, block);
      break;
    }
  }
  // Works on the texts as painted and not on the widgets' properties, so words drawn by a custom
  // widget, placeholders included, are caught as well. An empty list fails first, because it would
  // pass the next check without having proved anything.
  const QStringList painted = paintedTexts(kiosk);
  EXPECT_FALSE(painted.isEmpty()) << screen.toStdString();
  EXPECT_EQ(withLatinOrAsciiDigits(painted), QStringList())
      << screen.toStdString() << ": " << painted.join(u'|').toStdString();
  for (QPlainTextEdit* box : kiosk->findChildren<QPlainTextEdit*>()) {
    // A box with text in it is passed over, since its cursor stands where the text ends and says
    // nothing about where an empty line begins.
    if (!box->isVisibleTo(kiosk) || !box->toPlainText().isEmpty()) continue;
    EXPECT_GT(box->cursorRect().center().x(), box->viewport()->width() / 2)
        << screen.toStdString() << ": " << box->objectName().toStdString() << " starts at the left";
    if (box->placeholderText().isEmpty()) continue;
    // Its hint stands where the text will start: nothing on the left of its first line.
    const QImage shot = box->viewport()->grab().toImage();
    // A pixel near the bottom, a quarter of the way in, serves as the background colour, as a hint
    // of a line or two does not reach down there. Comparing with it works in light and dark alike.
    const QColor ground = shot.pixelColor(shot.width() / 4, shot.height() - 2);
    int inkAtLeft = 0;
    // Covers the first two lines' height over the left half of the box. A pixel counts as ink when
    // its lightness is more than 24 steps of 255 away from the ground, which lets faint
    // differences pass.
    for (int y = 0; y < std::min(shot.height(), 2 * box->fontMetrics().height()); ++y)
      for (int x = 0; x < shot.width() / 2; ++x)
        if (std::abs(shot.pixelColor(x, y).lightness() - ground.lightness()) > 24) ++inkAtLeft;
    EXPECT_EQ(inkAtLeft, 0) << screen.toStdString() << ": " << box->objectName().toStdString()
                            << "'s hint stands at the left";
  }
  for (QLineEdit* box : kiosk->findChildren<QLineEdit*>()) {
    if (!box->isVisibleTo(kiosk) || !box->text().isEmpty() || box->isReadOnly()) continue;
    // An alignment of "left" means the leading edge in Qt and is mirrored in a right-to-left
    // widget. `visualAlignment` gives the side that is really used, so a plain left-aligned field
    // passes once its direction is right to left.
    EXPECT_TRUE(QStyle::visualAlignment(box->layoutDirection(), box->alignment()) & Qt::AlignRight)
        << screen.toStdString() << ": " << box->objectName().toStdString() << " starts at the left";
  }
  const QString folder = testBuildDir() + QStringLiteral("/shots/patient_mode_fa_on_en");
  QDir().mkpath(folder);
  savePicture(kiosk->grab(), folder + u'/' + screen + QStringLiteral(".png"));
}

// Each label and button of the kiosk whose words are in its own language reads
// from that language's edge: the first word (the names set apart) leads its
// line, at the left in English and at the right in Persian, whatever language
// the app around it is in. Returns how many it read.
int expectEachTextLeadsFromItsEdge(QWidget* kiosk, const QString& screen) {
  settleEvents();
  // Matches a name wrapped in Unicode isolate marks. Such a name may be in the other script, so it
  // is cut out before deciding which word ought to lead the sentence.
  static const QRegularExpression isolated(QStringLiteral("[\u2066-\u2068][^\u2069]*\u2069"));
  static const QRegularExpression persianLetter(QStringLiteral("[\u0600-\u06FF]"));
  static const QRegularExpression latinLetter(QStringLiteral("[A-Za-z]"));
  int read = 0;
  QList<QWidget*> widgets = kiosk->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(kiosk) || w->width() <= 0) continue;
    QString text;
    // Rich text is left out because its markup would be taken for words. Widgets that are neither
    // a label nor a button leave `text` empty and drop out at the check on the first word.
    if (auto* label = qobject_cast<QLabel*>(w);
        label && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()))
      text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    // The language is asked of the widget itself, so a text is measured by the part of the window
    // it stands in and not by the app's language.
    const bool fa = AppDate::isFa(w);
    const QString own = QString(text).remove(isolated).simplified();
    const QString first = own.section(u' ', 0, 0);
    if (first.isEmpty() || !first.contains(fa ? persianLetter : latinLetter)) continue;
    // Runs without a letter or a digit, such as a lone mark or an icon glyph, are dropped, as they
    // could stand outside the words and shift the edge that is measured.
    QList<PaintedRun> runs;
    for (const PaintedRun& r : paintedRuns(w, false))
      if (std::any_of(r.text.begin(), r.text.end(), [](QChar c) { return c.isLetterOrNumber(); })) runs << r;
    const auto lead =
        std::find_if(runs.begin(), runs.end(), [&](const PaintedRun& r) { return r.text.contains(first); });
    // The word may not have been painted in one piece, for instance when the text was shortened.
    // Such a widget is skipped and not counted, which the callers make up for by asking for a
    // least count.
    if (lead == runs.end()) continue;
    ++read;
    // The line's extent starts as the leading run and grows by each run on the same baseline,
    // within one pixel. Other lines of a wrapped text are left out, as they may be longer than the
    // first.
    qreal left = lead->at.x(), right = lead->at.x() + lead->width;
    for (const PaintedRun& r : runs)
      if (std::abs(r.at.y() - lead->at.y()) < 1) {
        left = std::min(left, r.at.x());
        right = std::max(right, r.at.x() + r.width);
      }
    // Lists each run with its position for the failure message, since the order of the words in
    // the string does not tell how they were laid out.
    QStringList order;
    for (const PaintedRun& r : runs) order << QStringLiteral("%1@%2").arg(r.text).arg(qRound(r.at.x()));
    // In Persian the leading run's right end must be the rightmost of its line, in English its
    // left end the leftmost. Half a pixel is allowed for rounding.
    if (fa)
      EXPECT_GE(lead->at.x() + lead->width, right - 0.5)
          << screen.toStdString() << ": \"" << text.toStdString()
          << "\" does not start at the right: " << order.join(u' ').toStdString();
    else
      EXPECT_LE(lead->at.x(), left + 0.5) << screen.toStdString() << ": \"" << text.toStdString()
                                          << "\" does not start at the left: " << order.join(u' ').toStdString();
  }
  return read;
}

// Every combination of the app's language and the interview's: a Persian
// patient's name in an English sentence, a Persian sentence on an English
// app, each screen the patient walks and the sheets over them.
class PatientModeReadingOrderTest : public PatientModeAppTest,
                                    public ::testing::WithParamInterface<std::pair<bool, bool>> {};

// The assistant is declined in this test, so it covers the welcome, the help sheet, the form, the
// question on leaving it, the offer and the thanks. Each check also asks for a least number of
// texts, so that a screen where nothing could be measured does not pass.
TEST_P(PatientModeReadingOrderTest, EveryTextOfTheKioskReadsFromItsLanguagesEdge) {
  const auto [appFa, interviewFa] = GetParam();
  ASSERT_TRUE(startSignedIn());
  app_.setLook(appFa, false);
  setExitCode();
  const QString id = QStringLiteral("iv-kiosk-order");
  openInterview(id, interviewFa ? QStringLiteral("fa") : QStringLiteral("en"));
  PatientRepository& patients = app_.registry().get<PatientRepository>();
  std::optional<Patient> p =
      runTask(patients.getPatientById(runTask(app_.registry().get<InterviewRepository>().getInterview(id))->patientId));
  ASSERT_TRUE(p);
  // A Persian name is given in every combination, so that in the English interviews it stands
  // inside left-to-right sentences, where a name that is not set apart would pull the words around
  // it out of order.
  p->firstName = QStringLiteral("مریم");
  p->lastName = QStringLiteral("رضایی");
  runTask(patients.savePatient(*p, true));
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  // Opening a Persian interview must not have changed the language of the app around it, as the
  // four combinations would then be fewer than they seem.
  ASSERT_EQ(AppDate::isFa(app_.appWindow()), appFa);
  QWidget* kiosk = page->localeScope();
  const QString look = QStringLiteral("%1_app_%2_interview").arg(appFa ? u"fa" : u"en", interviewFa ? u"fa" : u"en");
  const auto shoot = [&](const QString& name) {
    const QString folder = testBuildDir() + QStringLiteral("/shots/patient_mode_reading_order");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
      app_.setLook(appFa, dark);
      savePicture(kiosk->grab(), QStringLiteral("%1/%2_%3_%4.png").arg(folder, name, look, dark ? u"dark" : u"light"));
    }
    app_.setLook(appFa, false);
  };

  // The welcome, the "not me" button among its texts.
  const QString notMe = interviewFa ? QStringLiteral("من %1 نیستم") : QStringLiteral("I'm not %1");
  // Compares the whole text, with the name put in as `nameInSentence` gives it, so a button that
  // inserts the bare name is not found and the test stops here.
  const auto notMeButton = [&] {
    for (QPushButton* b : page->screen()->findChildren<QPushButton*>())
      if (b->text() == notMe.arg(nameInSentence(u"مریم"))) return b;
    return static_cast<QPushButton*>(nullptr);
  };
  ASSERT_TRUE(notMeButton());
  // The helper reads the widgets below the one it is given and not that widget itself, so a button
  // handed in directly yields 0. The button is measured by the next line, as one of the kiosk's
  // children.
  EXPECT_EQ(expectEachTextLeadsFromItsEdge(notMeButton(), QStringLiteral("not me")), 0) << "a button has no children";
  EXPECT_GE(expectEachTextLeadsFromItsEdge(kiosk, QStringLiteral("welcome")), 6);
  shoot(QStringLiteral("welcome"));
  QTest::mouseClick(shown(page, QStringLiteral("patient-help")), Qt::LeftButton);
  QPointer<QWidget> help = shown(page->scope(), QStringLiteral("patient-help-sheet"));
  ASSERT_TRUE(help);
  EXPECT_GE(expectEachTextLeadsFromItsEdge(help, QStringLiteral("help sheet")), 2);
  QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !help || !help->isVisible(); }));

  // The form's pages, the way out of it asked over the first.
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));
  bool first = true;
  for (int guard = 0; guard < 40 && page->session().state().session.step == PatientStep::page; ++guard) {
    answerKioskPage(page->session(), interviewFa);
    const QString name = QStringLiteral("form page %1").arg(page->session().state().session.pageIndex);
    EXPECT_GE(expectEachTextLeadsFromItsEdge(kiosk, name), 3) << name.toStdString();
    if (first) {
      first = false;
      shoot(QStringLiteral("form"));
      QTest::mouseClick(shown(page->screen(), QStringLiteral("page-left")), Qt::LeftButton);
      // The question asked over the form has its answers numbered from 0. Taking the last one
      // returns to the form, so the step is still `page` and the walk goes on.
      QWidget* ask = shown(page->scope(), QStringLiteral("kiosk-question"));
      ASSERT_TRUE(ask);
      EXPECT_GE(expectEachTextLeadsFromItsEdge(ask, QStringLiteral("stop question")), 3);
      QList<QPushButton*> answers = ask->findChildren<QPushButton*>();
      ASSERT_FALSE(answers.isEmpty());
      // The last is the way back to the form.
      QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("kiosk-question-%1").arg(answers.size() - 1)),
                        Qt::LeftButton);
      ASSERT_TRUE(AppHarness::waitUntil([&] { return !ask->isVisible(); }));
      ASSERT_EQ(page->session().state().session.step, PatientStep::page);
    }
    const qint64 index = page->session().state().session.pageIndex;
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return !s.busy && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }
  // The form may end at the offer or go straight to the thanks. Where the offer comes it is
  // declined, so both ways meet at the thanks.
  ASSERT_TRUE(waitForStep(page, {PatientStep::offer, PatientStep::thanks}));
  if (page->session().state().session.step == PatientStep::offer) {
    EXPECT_GE(expectEachTextLeadsFromItsEdge(kiosk, QStringLiteral("offer")), 2);
    page->session().declineAssistant();
  }
  ASSERT_TRUE(waitForStep(page, {PatientStep::thanks}));
  EXPECT_GE(expectEachTextLeadsFromItsEdge(kiosk, QStringLiteral("thanks")), 2);
  shoot(QStringLiteral("thanks"));
}

INSTANTIATE_TEST_SUITE_P(AppAndInterviewLanguages, PatientModeReadingOrderTest,
                         ::testing::Values(std::pair{false, false}, std::pair{false, true}, std::pair{true, false},
                                           std::pair{true, true}),
                         [](const auto& info) {
                           // Gives each combination a readable name, "EnglishAppPersianInterview"
                           // for false and true, instead of a number in the test's output.
                           return std::string(info.param.first ? "PersianApp" : "EnglishApp") +
                                  (info.param.second ? "PersianInterview" : "EnglishInterview");
                         });

// A Persian patient at a device whose staff read English: every screen of the
// interview, the sheets over them included, speaks Persian; and what they
// answered, the pain score and the named habit, reaches the dentist's report
// and its PDF.
TEST_F(PatientModeAppTest, APersianPatientOnAnEnglishDeviceReadsOnlyPersianAndTheReportKeepsEveryAnswer) {
  ASSERT_TRUE(startSignedIn());
  app_.setLook(false, false);
  setExitCode();
  const QString id = QStringLiteral("iv-kiosk-fa-words");
  openInterview(id, QStringLiteral("fa"));
  InterviewRepository& interviews = app_.registry().get<InterviewRepository>();
  PatientRepository& patients = app_.registry().get<PatientRepository>();
  // The patient is read back from the stored interview, because `openInterview()` picks one itself
  // and does not return it. The name is then made Persian, as a Latin one would fail the check on
  // painted letters.
  const QString patientId = runTask(interviews.getInterview(id))->patientId;
  {
    std::optional<Patient> p = runTask(patients.getPatientById(patientId));
    ASSERT_TRUE(p);
    p->firstName = QStringLiteral("مریم");
    p->lastName = QStringLiteral("رضایی");
    runTask(patients.savePatient(*p, true));
  }
  ASSERT_TRUE(app_.go(QStringLiteral("/interviews/") + id + QStringLiteral("/patient")));
  PatientModePage* page = kioskPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitForStep(page, {PatientStep::welcome}));
  // The app has to be English for the test to mean anything: a text that takes its language from
  // the app instead of the interview shows up as Latin letters.
  ASSERT_FALSE(AppDate::isFa(app_.appWindow())) << "the device's staff read English";
  expectAllPersian(page, QStringLiteral("welcome"));
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
  ASSERT_TRUE(waitForStep(page, {PatientStep::page}));

  // The form: the reason in Persian, pain with its score, no smoking.
  bool first = true;
  // Carried through the form's and the assistant's pages alike, so the pills may not step back
  // between the two phases either.
  int pill = -1;
  for (int guard = 0; guard < 40 && page->session().state().session.step == PatientStep::page; ++guard) {
    // A copy of the page, since the answers set inside the loop change the session's state while
    // its questions are being gone through.
    const InterviewPage shownPage = *page->session().state().session.page;
    for (const InterviewQuestion& q : shownPage.allQuestions()) {
      InterviewAnswer a;
      a.q = q.id;
      // Fixes the three answers that matter for the report and leaves the other questions to
      // `answerKioskPage()`. The score of 9 is looked for again as an item, on the report's screen
      // and in its PDF.
      if (q.id == u"complaint.main") a.text = QStringLiteral("دندانم درد می‌کند");
      else if (q.id == u"complaint.pain") a.selected = {QStringLiteral("yes")};
      else if (q.id == u"complaint.pain.scale") a.number = AnswerNumber(qint64(9));
      else continue;
      page->session().setAnswer(a);
    }
    answerKioskPage(page->session(), true);
    settleEvents();
    // Each page is checked once its answers are in, so the chosen and filled state is read too,
    // and the picture's name carries the page's index.
    expectAllPersian(page, QStringLiteral("form_%1").arg(page->session().state().session.pageIndex), &pill);
    if (first) {
      // The way out of the form, asked over it.
      first = false;
      QTest::mouseClick(shown(page->screen(), QStringLiteral("page-left")), Qt::LeftButton);
      QWidget* ask = shown(page->scope(), QStringLiteral("kiosk-question"));
      ASSERT_TRUE(ask);
      expectAllPersian(page, QStringLiteral("form_stop_sheet"));
      QPushButton* keep = nullptr;
      // Found by its Persian words, which at the same time shows that the sheet over the form
      // speaks the patient's language.
      for (QPushButton* b : ask->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("ادامه می‌دهم")) keep = b;
      ASSERT_TRUE(keep);
      QTest::mouseClick(keep, Qt::LeftButton);
      AppHarness::waitUntil([&] { return !ask->isVisible(); });
    }
    const qint64 index = page->session().state().session.pageIndex;
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return !s.busy && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }
  ASSERT_TRUE(waitForStep(page, {PatientStep::offer}));
  expectAllPersian(page, QStringLiteral("offer"));
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);

  // The assistant's pages, an answer corrected over one of them.
  ASSERT_TRUE(waitForStep(page, {PatientStep::page, PatientStep::readback}));
  bool corrected = false;
  for (int guard = 0; guard < 10 && page->session().state().session.step == PatientStep::page; ++guard) {
    answerKioskPage(page->session(), true);
    settleEvents();
    expectAllPersian(page, QStringLiteral("assistant_%1").arg(page->session().state().session.pageIndex), &pill);
    // Done once, on the first page with an earlier answer behind it. Both sheets are checked, the
    // list to pick from and the question asked again, since each is laid over the page on its own.
    if (!corrected && !page->session().state().session.history.empty()) {
      corrected = true;
      QTest::mouseClick(shown(page->screen(), QStringLiteral("page-correct")), Qt::LeftButton);
      ASSERT_TRUE(shown(page->scope(), QStringLiteral("correction-pick")));
      expectAllPersian(page, QStringLiteral("assistant_correction_pick"));
      QTest::mouseClick(shown(page->scope(), QStringLiteral("correction-0")), Qt::LeftButton);
      QWidget* sheet = shown(page->scope(), QStringLiteral("correction-answer"));
      ASSERT_TRUE(sheet);
      expectAllPersian(page, QStringLiteral("assistant_correction_answer"));
      QuestionCard* card = sheet->findChild<QuestionCard*>();
      ASSERT_TRUE(card);
      if (!card->tiles().isEmpty()) QTest::mouseClick(card->tiles().first(), Qt::LeftButton);
      else if (card->textBox()) card->textBox()->setPlainText(QStringLiteral("از هفتهٔ پیش"));
      settleEvents();
      auto* save = sheet->findChild<PatientBigButton*>();
      // Save has to be enabled by the new answer; a click on a disabled button would do nothing
      // and the sheet would stay over the page.
      ASSERT_TRUE(save && save->isEnabled());
      QTest::mouseClick(save, Qt::LeftButton);
      AppHarness::waitUntil([&] { return !sheet->isVisible(); });
    }
    const qint64 index = page->session().state().session.pageIndex;
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("page-next")), Qt::LeftButton);
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = page->session().state().session;
      return !s.busy && s.step != PatientStep::waiting && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }

  // The read-back, a line opened for its correction, then sent.
  ASSERT_TRUE(waitForStep(page, {PatientStep::readback}));
  expectAllPersian(page, QStringLiteral("readback"));
  QWidget* line = shown(page->screen(), QStringLiteral("readback-0"));
  ASSERT_TRUE(line);
  // Each line quoted the Persian way, and a question or a sentence before its
  // answer takes no colon after its own mark.
  for (int i = 0; QWidget* card = page->screen()->findChild<QWidget*>(QStringLiteral("readback-%1").arg(i)); ++i) {
    // The first text painted in a line is the quoted one. It must open and close with the Persian
    // quotation marks, and no colon may follow a question mark or a full stop inside it.
    const QString text = paintedTexts(card).value(0);
    EXPECT_TRUE(text.startsWith(u'«') && text.endsWith(u'»')) << text.toStdString();
    for (const QString& doubled : {QStringLiteral("؟:"), QStringLiteral(".:"), QStringLiteral("?:")})
      EXPECT_FALSE(text.contains(doubled)) << text.toStdString();
  }
  QTest::mouseClick(line->findChildren<ChoiceTile*>().at(1), Qt::LeftButton);
  expectAllPersian(page, QStringLiteral("readback_correcting"));
  shown<QPlainTextEdit>(page->screen(), QStringLiteral("readback-correction-0"))
      ->setPlainText(QStringLiteral("از دوشنبه"));
  QTest::mouseClick(shown(page->screen(), QStringLiteral("readback-all")), Qt::LeftButton);
  QTest::mouseClick(shown<PatientBigButton>(page->screen(), QStringLiteral("readback-send")), Qt::LeftButton);
  // The report may be left out, in which case the thanks come at once; both ends are taken, and
  // the report's screen is checked when there is one.
  ASSERT_TRUE(waitForStep(page, {PatientStep::report, PatientStep::thanks}));
  if (page->session().state().session.step == PatientStep::report) {
    expectAllPersian(page, QStringLiteral("report"));
    QTest::mouseClick(shown<PatientBigButton>(page->screen(), QString()), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(page, {PatientStep::thanks}));
  }
  expectAllPersian(page, QStringLiteral("thanks"));

  // What the form took: the score of the pain and the habit, each a row of
  // its own; and the assistant asked again none of what the form answered.
  std::optional<InterviewItem> score, smoking;
  std::vector<QString> askedAgain;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Emptied at each poll, as the items are read again from the start and would otherwise be
    // listed several times.
    askedAgain.clear();
    bool structured = false;
    for (const InterviewItem& item : runTask(interviews.getItems(id))) {
      // An item with a run id came from the assistant, one without it from the form. The four
      // questions listed are ones the form had already answered, so an assistant item that points
      // to one of them means the patient was asked twice.
      if (item.runId) {
        structured = true;
        const QString q = jsonString(item.sourceRef, "question");
        if (q == u"pain.level" || q == u"pain.since" || q == u"pain.swelling" || q == u"med.list")
          askedAgain.push_back(q);
        continue;
      }
      if (item.attr == u"features.pain_scale") score = item;
      if (item.attr == u"habit.tobacco") smoking = item;
    }
    // Waits for an assistant's item too. Without it the list of repeated questions could be empty
    // simply because none of the assistant's items had been stored yet.
    return score && smoking && structured;
  }));
  EXPECT_EQ(score->text, QStringLiteral("9"));
  // "No smoking" is kept as a finding of its own with the polarity `absent`, and not left out, so
  // the dentist can tell a "no" from a question that was never asked.
  EXPECT_EQ(smoking->polarity, Polarity::absent);
  EXPECT_EQ(askedAgain, std::vector<QString>());

  // Staff take the device back: the interview's report names both, and so does its PDF.
  QTest::mouseClick(shown(page, QStringLiteral("patient-help")), Qt::LeftButton);
  QTest::mouseClick(shown(page->scope(), QStringLiteral("help-staff")), Qt::LeftButton);
  typeCode(page->scope(), kCode);
  QWidget* menu = shown(page->scope(), QStringLiteral("staff-menu"));
  ASSERT_TRUE(menu);
  QTest::mouseClick(shown(menu, QStringLiteral("staff-leave")), Qt::LeftButton);
  InterviewReportPage* report = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (report = app_.pageAs<InterviewReportPage>()) != nullptr; }));
  // Each answer stands with its question, the label then the answer, in
  // the interview's words and digits on this English screen too.
  const std::vector<std::pair<QString, QString>> expected = {
      {QStringLiteral("شدت درد از ۰ تا ۱۰ چقدر است؟ "), QStringLiteral("۹")},
      {QStringLiteral("Smoking: "), QStringLiteral("نه")}};
  // A question's label and its answer have to be neighbours in the list of shown texts. Looking
  // for them separately would let a 9 from anywhere on the report stand in for the pain score.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QStringList texts = shownTexts(report);
    return std::all_of(expected.begin(), expected.end(), [&](const auto& e) {
      for (qsizetype i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == e.first && texts[i + 1] == e.second) return true;
      return false;
    });
  })) << shownTexts(report).join(u'|').toStdString();
  // The PDF may be saved under either folder of the test's own home, so both are searched. Exactly
  // one file is waited for after the click.
  const auto reports = [&] {
    QStringList out;
    for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
      QDir dir(app_.home() + folder);
      for (const QString& name : dir.entryList({QStringLiteral("pre-visit-report-*.pdf")}, QDir::Files))
        out << dir.filePath(name);
    }
    return out;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return report->pdfButton()->isVisible(); }));
  ASSERT_TRUE(app_.click(report->pdfButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return reports().size() == 1; }));
  const QString text = pdfTextOfFile(reports().first());
  // pdftotext gives mixed lines in its own order: the answer is looked for on its question's line.
  const auto onOneLine = [&](const QString& question, const QString& answer) {
    // A line passes when it holds the question, the answer and the mark that the patient gave it
    // in the form, so the same answer from another source does not count.
    for (const QString& l : text.split(u'\n'))
      if (l.contains(plainPdfText(question)) && l.contains(answer) && l.contains(QStringLiteral("Patient (form)")))
        return true;
    return false;
  };
  // Question and answer go through `plainPdfText`, so that they are compared in the same plain
  // form as the text read back from the PDF.
  EXPECT_TRUE(onOneLine(QStringLiteral("شدت درد از"), plainPdfText(QStringLiteral("۹")))) << text.toStdString();
  EXPECT_TRUE(onOneLine(QStringLiteral("Smoking:"), plainPdfText(QStringLiteral("نه")))) << text.toStdString();
}

}  // namespace
}  // namespace qiv::test
