/*
 * Drives the update flow and the dialog, prompt, tile and forced page built around it, with fakes
 * in place of the installer, the update service and the URL opener. A typical test starts an
 * install, waits until the scripted installer has recorded a Run, sets how that Run should end,
 * calls end() on it and waits for the flow's next state. The waits matter because a run ends
 * through the event loop and not inside end(). The fixture owns the fakes and hands their
 * addresses to every screen through one UpdateScreensDeps. Some tests also save pictures in both
 * languages and both themes, for a person to look at.
 */
#include "core/locale/locale_cubit.h"
#include "l10n/app_localizations.h"
#include "presentation/features/shell/update/app_update_tile.h"
#include "presentation/features/shell/update/desktop_url_opener.h"
#include "presentation/features/shell/update/force_update_page.h"
#include "presentation/features/shell/update/update_available_dialog.h"
#include "presentation/features/shell/update/update_flow.h"
#include "presentation/features/shell/update/update_format.h"
#include "support/recording_url_opener.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace qiv {
namespace {

using test::waitUntil;

// Grabs the widget as it is at this moment, so the caller must bring it to the wanted state first.
// mkpath also succeeds when the folder already exists, which lets every call repeat it.
void shootUpdateScreen(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral("/tmp/shots/shell"));
  test::savePicture(w->grab(), QStringLiteral("/tmp/shots/shell/") + name + QStringLiteral(".png"));
}

// An install run the test finishes when it wants, as a download would.
struct Run {
  // The callback handed to install(). A test calls it directly to play a progress report, so the
  // flow's texts can be checked on the next line without a wait.
  std::function<void(const UpdateInstallProgress&)> progress;
  // Shares its cancelled state with the flow that started the run, so a test reads here whether a
  // cancel reached the installer.
  CancelToken token;
  // A public signal to wait on: a timer's timeout carries Qt's private-signal
  // tag, which QCoro binds as a reference to null (flagged by UBSan).
  QAction finish;
  // The three fields below choose the ending and must be set before the event loop runs again
  // after end(). install() looks at problem first, then otherFailure, and returns result when
  // neither is set; with no field touched the run ends as false.
  bool result = false;
  std::optional<UpdateInstallProblem> problem;
  bool otherFailure = false;
  // Lets install() go on from its wait. The trigger is posted to the event loop, so the coroutine
  // resumes after the caller's current step, and finish as the timer's context drops the call if
  // the Run is gone by then.
  void end() {
    QTimer::singleShot(0, &finish, [this] { finish.trigger(); });
  }
};

// An installer that downloads nothing: it records the call, suspends and ends as the test has
// written into the Run.
class ScriptedInstaller : public UpdateInstaller {
 public:
  // The arguments are taken by value because the coroutine outlives the call: references to the
  // caller's objects could dangle once it suspends.
  QCoro::Task<bool> install(QString language, UpdateManifest,
                            std::function<void(const UpdateInstallProgress&)> onProgress, CancelToken cancel) override {
    languages.append(language);
    // Shared between this coroutine and the runs list, so the Run and its finish action outlive
    // the flow, which LeavingTheFlowCancelsItsDownload depends on.
    auto run = std::make_shared<Run>();
    run->progress = std::move(onProgress);
    run->token = std::move(cancel);
    // Appended before the wait with nothing suspending in between, so a test that sees the new
    // entry from the event loop knows that the coroutine is already listening for finish.
    runs.append(run);
    co_await qCoro(&run->finish, &QAction::triggered);
    // A known problem travels as UpdateInstallFailure, which the flow turns into a state or text
    // of its own; the runtime_error below plays any other exception.
    if (run->problem) throw UpdateInstallFailure(*run->problem);
    if (run->otherFailure) throw std::runtime_error("disk full");
    co_return run->result;
  }
  UpdateInstallMode mode() const override {
    return portable ? UpdateInstallMode::installFromPortable : UpdateInstallMode::inPlace;
  }
  // In order of start and not emptied during a test, so runs[0] stays the first run, and last() is
  // the newest one even when several dialogs share the installer.
  QList<std::shared_ptr<Run>> runs;
  QStringList languages;
  bool portable = false;
};

// An update service whose answers are plain fields. Tests set status_, manifest, version and
// nextOutcome directly, and read checks and snoozes to see which calls the screens made.
class FakeUpdateService : public UpdateService {
 public:
  // Returns nextOutcome without changing status_ or manifest, so a test that needs them to agree
  // sets them itself.
  QCoro::Task<UpdateCheckOutcome> check() override {
    ++checks;
    co_return nextOutcome;
  }
  UpdateStatus status() const override { return status_; }
  std::optional<UpdateManifest> latest() const override { return manifest; }
  // Gives the manifest out once. The flag is set only when a manifest is really handed over, so a
  // call made while nothing is available doesn't use up the prompt.
  std::optional<UpdateManifest> takeAutoPrompt() override {
    if (promptTaken || !manifest || status_ != UpdateStatus::available) return std::nullopt;
    promptTaken = true;
    return manifest;
  }
  void snooze() override { ++snoozes; }
  QCoro::Task<std::optional<QString>> appVersion() override { co_return std::optional<QString>(version); }
  std::optional<QString> knownVersion() const override { return version; }
  int revision() const override { return revision_; }
  // Raises the number before the signal goes out, so a listener that reads revision() sees the
  // same value as the signal's argument.
  void bump() { Q_EMIT revisionChanged(++revision_); }

  UpdateStatus status_ = UpdateStatus::available;
  std::optional<UpdateManifest> manifest;
  std::optional<QString> version = QStringLiteral("1.4.1");
  UpdateCheckOutcome nextOutcome = UpdateCheckOutcome::upToDate;
  bool promptTaken = false;
  int checks = 0;
  int snoozes = 0;
  int revision_ = 0;
};

UpdateManifest manifest() {
  UpdateManifest m;
  // The direction mark in front and the space behind are deliberate: screens must show this as
  // plain 1.4.2, as the version line tests expect.
  m.version = QStringLiteral("\u202A1.4.2 ");
  m.notes = {
      {QStringLiteral("en"), QStringLiteral("Faster patient search.\nClearer radiograph export.")},
      {QStringLiteral("fa"),
       QStringLiteral(
           "جست‌وجوی سریع‌تر بیماران.\nخروجی روشن‌تر رادیوگرافی.")}};
  m.platforms = {{QStringLiteral("windows"),
                  {QStringLiteral("https://dl.example/qiv-setup.exe"), QString(64, u'a'), 52'400'000, std::nullopt}}};
  return m;
}

// Holds the fakes for one test. Screens keep pointers to them through deps_, so they must be gone
// before the fixture is; locals of a test body are.
class UpdateScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this the texts would follow the locale of the machine, and the English strings
    // compared below could fail.
    QLocale::setDefault(QLocale(QStringLiteral("en")));
    service_.manifest = manifest();
    deps_ = {&service_, &installer_, &opener_, QUrl(QStringLiteral("https://maker.example/"))};
  }
  void TearDown() override {
    // Theme and default locale belong to the whole process, so a Persian or dark test would
    // otherwise leak into the next one.
    AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QStringLiteral("en"))));
    QLocale::setDefault(QLocale(QStringLiteral("en")));
  }
  // Switches one widget's locale and direction, but the theme of the whole application. Leaving
  // out dark therefore also puts a dark theme back to light.
  static void language(QWidget* w, bool persian, bool dark = false) {
    const QLocale locale(persian ? QStringLiteral("fa") : QStringLiteral("en"));
    w->setLocale(locale);
    w->setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
    AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
  }
  // Gives the message now shown in the widget's window, or an empty string when there is no host
  // or no current message, so a missing snack bar fails a comparison and doesn't crash.
  static QString snack(QWidget* w) {
    auto* host = SnackBarHost::of(w->window());
    return host && host->current() ? host->current()->request().message : QString();
  }

  FakeUpdateService service_;
  ScriptedInstaller installer_;
  test::RecordingUrlOpener opener_;
  UpdateScreensDeps deps_;
};

TEST(UpdateFormat, MegabytesVersionsAndNotesDirection) {
  // Bytes, optional scale, expected megabytes of 1,000,000 bytes. Alone, 1,250,000 gives 1.3 and
  // 52,400,000 gives 52: one decimal for small sizes, none for large ones. A tiny size such as
  // 30,000 shows as 0.1 and not 0, unless a total is given. The scale makes a part follow its
  // total's precision, so 1,250,000 of 52,400,000 reads 1.
  const QList<std::tuple<qint64, std::optional<qint64>, double>> sizes{
      {0, std::nullopt, 0},           {30'000, std::nullopt, 0.1},   {30'000, 5'000'000, 0},
      {1'250'000, std::nullopt, 1.3}, {9'999'999, std::nullopt, 10}, {52'400'000, std::nullopt, 52},
      {1'250'000, 52'400'000, 1}};
  for (const auto& [bytes, scale, expected] : sizes) EXPECT_DOUBLE_EQ(updateMegabytes(bytes, scale), expected) << bytes;
  EXPECT_EQ(formatMegabytes(1.3, true), QStringLiteral("۱٫۳"));
  EXPECT_EQ(formatMegabytes(52, false), QStringLiteral("52"));
  EXPECT_EQ(displayVersion(QStringLiteral("\u202B1.4.2\u202C "), false), QStringLiteral("1.4.2"));
  // Persian digits come wrapped in a left-to-right isolate (U+2066 to U+2069), which keeps the
  // dotted number in order inside right-to-left text.
  EXPECT_EQ(displayVersion(QStringLiteral("1.4.2"), true), QStringLiteral("\u2066۱.۴.۲\u2069"));
  UpdateManifest m = manifest();
  EXPECT_EQ(updateNotesDirection(m, QStringLiteral("fa")), Qt::RightToLeft);
  // With the Persian notes gone the English ones are left, so the direction must follow the text
  // that is shown and not the requested language.
  m.notes.remove(QStringLiteral("fa"));
  EXPECT_EQ(updateNotesDirection(m, QStringLiteral("fa")), Qt::LeftToRight);
}

// Takes one flow through three runs: cancelled, corrupt, then successful. The order matters, since
// the later checks count on what the earlier runs left behind.
TEST_F(UpdateScreens, DownloadProgressCancelAndACorruptFileThenTryAgain) {
  UpdateFlow flow(manifest(), deps_);
  flow.show();
  QSignalSpy busy(&flow, &UpdateFlow::busyChanged);
  QSignalSpy done(&flow, &UpdateFlow::done);
  EXPECT_EQ(flow.primaryButton()->text(), QStringLiteral("Update now"));
  EXPECT_FALSE(flow.manualButton()->isVisible());

  QTest::mouseClick(flow.primaryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 1; }));
  EXPECT_EQ(flow.state(), UpdateFlow::State::busy);
  EXPECT_EQ(installer_.languages.value(0), QStringLiteral("en"));
  EXPECT_FALSE(flow.primaryButton()->isVisible());
  auto first = installer_.runs[0];
  first->progress(UpdateInstallProgress::download(1000, std::nullopt));
  EXPECT_EQ(flow.statusText(), QStringLiteral("Downloading the update…"));
  // With no total there is no fraction to show, so the optional is empty, which differs from a
  // fraction of 0.
  EXPECT_FALSE(flow.progressBar()->fraction());
  first->progress(UpdateInstallProgress::download(1'250'000, 52'400'000));
  EXPECT_EQ(flow.statusText(), QStringLiteral("Downloading the update… 1 of 52 MB"));
  // The bar uses the exact bytes, 1.25 of 52.4, while the text above is rounded to 1 of 52.
  EXPECT_NEAR(*flow.progressBar()->fraction(), 1.25 / 52.4, 1e-9);

  QTest::mouseClick(flow.cancelButton(), Qt::LeftButton);
  // Cancelling is a request: the token is set at once, but the flow stays busy until the installer
  // itself ends the run.
  EXPECT_TRUE(first->token.isCancelled());
  EXPECT_FALSE(flow.cancelButton()->isEnabled());
  QTest::mouseClick(flow.cancelButton(), Qt::LeftButton);  // a second tap does nothing
  EXPECT_EQ(flow.state(), UpdateFlow::State::busy);
  first->problem = UpdateInstallProblem::cancelled;
  first->end();
  ASSERT_TRUE(waitUntil([&] { return flow.state() == UpdateFlow::State::idle; }));
  // A cancel the user asked for leads back to idle without an error text, unlike the corrupt
  // download below, which leads to failed.
  EXPECT_TRUE(flow.problemText().isEmpty());

  QTest::mouseClick(flow.primaryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 2; }));
  installer_.runs[1]->problem = UpdateInstallProblem::corruptDownload;
  installer_.runs[1]->end();
  ASSERT_TRUE(waitUntil([&] { return flow.state() == UpdateFlow::State::failed; }));
  EXPECT_TRUE(flow.problemText().startsWith(QStringLiteral("The downloaded file didn't pass its safety check")));
  EXPECT_EQ(flow.primaryButton()->text(), QStringLiteral("Try again"));
  EXPECT_TRUE(flow.manualButton()->isVisible());

  QTest::mouseClick(flow.primaryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 3; }));
  // The retry needs a fresh token; the first one is already cancelled and would stop the new run.
  EXPECT_NE(installer_.runs[2]->token, first->token);
  // From the installing phase on the run can't be cancelled, so the button goes away.
  installer_.runs[2]->progress({UpdateInstallPhase::installing, std::nullopt, 0, std::nullopt});
  EXPECT_EQ(flow.statusText(), QStringLiteral("Installing the update…"));
  EXPECT_FALSE(flow.cancelButton()->isVisible());
  installer_.runs[2]->result = true;
  installer_.runs[2]->end();
  ASSERT_TRUE(waitUntil([&] { return flow.state() == UpdateFlow::State::idle; }));
  EXPECT_EQ(done.count(), 1);
  // Two changes for each of the three runs, busy on and busy off.
  EXPECT_EQ(busy.count(), 6);
}

TEST_F(UpdateScreens, ALateSuccessOfACancelledRunIsNotDoneAndOtherFailuresReadGenerally) {
  UpdateFlow flow(manifest(), deps_);
  flow.show();
  QSignalSpy done(&flow, &UpdateFlow::done);
  flow.start();
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 1; }));
  flow.cancel();
  // The installer reports success although the cancel came first. The flow must go to idle without
  // done, or whoever listens would act on an update the user called off.
  installer_.runs[0]->result = true;
  installer_.runs[0]->end();
  ASSERT_TRUE(waitUntil([&] { return flow.state() == UpdateFlow::State::idle; }));
  EXPECT_EQ(done.count(), 0);

  flow.start();
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 2; }));
  // An exception other than UpdateInstallFailure. The flow must still leave busy, and its text is
  // the general one, without the "disk full" of the exception.
  installer_.runs[1]->otherFailure = true;
  installer_.runs[1]->end();
  ASSERT_TRUE(waitUntil([&] { return flow.state() == UpdateFlow::State::failed; }));
  EXPECT_EQ(flow.problemText(),
            QStringLiteral("The update couldn't be installed. Try again, or download it manually."));
}

TEST_F(UpdateScreens, LeavingTheFlowCancelsItsDownload) {
  auto* flow = new UpdateFlow(manifest(), deps_);
  flow->start();
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 1; }));
  // The install coroutine is still suspended here; the destructor must cancel the token, since
  // nobody else is left to do it.
  delete flow;
  EXPECT_TRUE(installer_.runs[0]->token.isCancelled());
  installer_.runs[0]->result = true;
  installer_.runs[0]->end();
  QTest::qWait(20);  // the run ends without touching the gone flow
}

TEST_F(UpdateScreens, AnUnzippedCopyOffersTheSetupAndAManualDownloadOfAWebPageOnly) {
  // A portable copy can't be updated in place, so the main button offers the setup instead, and
  // the manual download shows from the start and not just after a failure.
  installer_.portable = true;
  UpdateManifest m = manifest();
  m.platforms[QStringLiteral("windows")].storeUrl = QStringLiteral("https://store.example/qiv");
  UpdateFlow flow(m, deps_);
  flow.show();
  EXPECT_EQ(flow.primaryButton()->text(), QStringLiteral("Install Qiv"));
  EXPECT_TRUE(flow.manualButton()->isVisible());
  QTest::mouseClick(flow.manualButton(), Qt::LeftButton);
  ASSERT_EQ(opener_.opened.size(), 1);
  EXPECT_EQ(opener_.opened[0], QUrl(QStringLiteral("https://store.example/qiv")));

  // A storeUrl that isn't a web address is passed over, and the manual download falls back to the
  // maker's page.
  m.platforms[QStringLiteral("windows")].storeUrl = QStringLiteral("file:///C:/Windows/System32/cmd.exe");
  UpdateFlow unsafe(m, deps_);
  language(&unsafe, true);
  unsafe.openManualDownload();
  // The path takes its language from the widget's locale at the time of the call, which was set
  // after construction. value(1) gives an empty URL if nothing was opened, so the check fails
  // without reading past the list.
  EXPECT_EQ(opener_.opened.value(1), QUrl(QStringLiteral("https://maker.example/fa/download")));

  // Only http and https count as web; the scheme decides, whatever follows it.
  for (const auto& [address, web] : QList<std::pair<const char*, bool>>{{"https://store.example/qiv", true},
                                                                        {"http://maker.example/en/download", true},
                                                                        {"file:///C:/Windows/System32/cmd.exe", false},
                                                                        {"ms-settings:windowsupdate", false},
                                                                        {"javascript:alert(1)", false}}) {
    EXPECT_EQ(DesktopUrlOpener::isWebAddress(QUrl(QString::fromUtf8(address))), web) << address;
  }
  EXPECT_FALSE(DesktopUrlOpener().openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
}

TEST_F(UpdateScreens, TheDialogHidesLaterWhileBusyAndLaterSnoozes) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  auto task = showUpdateAvailableDialog(&host, manifest(), deps_);
  // Found without a wait, so showUpdateAvailableDialog must create the dialog before its task
  // first suspends.
  auto* dialog = host.findChild<UpdateAvailableDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->versionLine(), QStringLiteral("Version 1.4.2 is ready — you have 1.4.1."));
  // Escape must not close the dialog; leaving goes through Later, which snoozes the update.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  dialog->flow()->start();
  ASSERT_TRUE(waitUntil([&] { return installer_.runs.size() == 1; }));
  // isHidden() asks about the button itself, while isVisible() would also be false if a parent
  // were hidden.
  EXPECT_TRUE(dialog->laterButton()->isHidden());
  installer_.runs[0]->problem = UpdateInstallProblem::network;
  installer_.runs[0]->end();
  ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
  EXPECT_FALSE(dialog->laterButton()->isHidden());
  QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
  // Drives the prompt's task to its end after the click; the snooze is checked after that.
  test::runTask(std::move(task));
  EXPECT_EQ(service_.snoozes, 1);
}

// "Later" pressed through the running event loop, as on a real screen: the
// dialog closes and the prompt's task ends.
TEST_F(UpdateScreens, LaterPressedInsideTheEventLoopEndsThePrompt) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  auto task = showUpdateAvailableDialog(&host, manifest(), deps_);
  // A QPointer, because the dialog is deleted during the test and the last wait looks for exactly
  // that.
  QPointer<UpdateAvailableDialog> dialog = host.findChild<UpdateAvailableDialog*>();
  ASSERT_TRUE(dialog);
  // Posted before the loop starts, so the click happens while runTask is waiting on the task.
  QTimer::singleShot(0, dialog, [dialog] { QTest::mouseClick(dialog->laterButton(), Qt::LeftButton); });
  test::runTask(std::move(task), std::chrono::seconds(5));
  EXPECT_EQ(service_.snoozes, 1);
  ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

TEST_F(UpdateScreens, TheAutomaticPromptOpensOncePerRun) {
  QWidget host;
  host.resize(800, 600);
  auto* prompt = new UpdateAutoPrompt(new QWidget, deps_, &host);
  prompt->resize(800, 600);
  host.show();
  ASSERT_TRUE(waitUntil([&] { return host.findChild<UpdateAvailableDialog*>() != nullptr; }));
  auto* dialog = host.findChild<UpdateAvailableDialog*>();
  QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return host.findChild<UpdateAvailableDialog*>() == nullptr; }));
  // Status and manifest still offer the update, so it is the service's promptTaken flag that makes
  // a second takeAutoPrompt() return nothing.
  service_.bump();
  // There is no event to wait for when nothing should happen, so the test gives a second dialog
  // some time to appear.
  QTest::qWait(30);
  EXPECT_EQ(host.findChild<UpdateAvailableDialog*>(), nullptr);
}

TEST_F(UpdateScreens, TheAboutTileSaysWhatTheCheckFound) {
  QWidget host;
  host.resize(600, 400);
  auto* tile = new AppUpdateTile(deps_, &host);
  host.show();
  ASSERT_TRUE(waitUntil([&] { return tile->versionLine() == QStringLiteral("v1.4.1"); }));

  service_.nextOutcome = UpdateCheckOutcome::failed;
  QTest::mouseClick(tile->checkButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !tile->checking(); }));
  EXPECT_EQ(snack(tile), QStringLiteral("Couldn't check for updates. Check your connection and try again."));

  service_.nextOutcome = UpdateCheckOutcome::required;
  service_.status_ = UpdateStatus::required;
  tile->check();
  // Waiting for the count as well makes sure that the second check ran, and that the idle state
  // isn't the one left by the first.
  ASSERT_TRUE(waitUntil([&] { return service_.checks == 2 && !tile->checking(); }));
  QTest::qWait(20);
  // A required update gets no dialog from the tile, unlike an available one, which "Later" could
  // put off.
  EXPECT_EQ(host.findChild<UpdateAvailableDialog*>(), nullptr);

  AppUpdateTile persian(deps_);
  language(&persian, true);
  ASSERT_TRUE(waitUntil([&] { return persian.versionLine().contains(QStringLiteral("۱.۴.۱")); }));
  EXPECT_TRUE(persian.versionLine().startsWith(QStringLiteral("نسخهٔ ")));
  FakeUpdateService unknown;
  unknown.version.reset();
  // With no version known the tile shows a dash. Installer and opener are null here, so building
  // the tile and reading its version must not need them.
  AppUpdateTile noVersion({&unknown, nullptr, nullptr, {}});
  QTest::qWait(10);
  EXPECT_EQ(noVersion.versionLine(), QStringLiteral("—"));
}

TEST_F(UpdateScreens, TheForcedPageWithAndWithoutAManifest) {
  test::TempPreferences prefs;
  LocaleCubit locale(prefs.prefs(), QLocale(QStringLiteral("en")));
  service_.status_ = UpdateStatus::required;
  for (bool persian : {false, true}) {
    for (bool dark : {false, true}) {
      // Each page gets a locale cubit that matches its language, while the shared one above serves
      // the English pages after the loop.
      LocaleCubit shown(prefs.prefs(), QLocale(persian ? QStringLiteral("fa") : QStringLiteral("en")));
      ForceUpdatePage page(deps_, &shown);
      language(&page, persian, dark);
      page.resize(760, 820);
      page.show();
      ASSERT_NE(page.flow(), nullptr);
      if (!persian) EXPECT_EQ(page.versionLine(), QStringLiteral("Version 1.4.2 is ready — you have 1.4.1."));
      shootUpdateScreen(&page,
                        QStringLiteral("force_update_%1_%2").arg(persian ? u"fa" : u"en", dark ? u"dark" : u"light"));
    }
  }
  service_.nextOutcome = UpdateCheckOutcome::required;
  ForceUpdatePage page(deps_, &locale);
  page.resize(760, 820);
  page.show();
  QTest::mouseClick(page.checkAgainButton(), Qt::LeftButton);
  // Exactly one check also shows that opening the four pages above started none.
  ASSERT_TRUE(waitUntil([&] { return service_.checks == 1 && !page.checking(); }));
  EXPECT_EQ(snack(&page), QStringLiteral("This version still needs the update."));

  // Without a manifest there is nothing to install: no flow and no version line, but checking
  // again must remain possible.
  service_.manifest.reset();
  ForceUpdatePage bare(deps_, &locale);
  EXPECT_EQ(bare.flow(), nullptr);
  EXPECT_TRUE(bare.versionLine().isEmpty());
  EXPECT_NE(bare.checkAgainButton(), nullptr);
}

// The part of `w` that its parents, up to its window, leave in view, in the
// window's coordinates.
QRect inView(const QWidget* w) {
  QRect r = w->rect();
  for (const QWidget* p = w; !p->isWindow(); p = p->parentWidget()) {
    r.translate(p->pos());
    r &= p->parentWidget()->rect();
  }
  return r;
}

// Every state of the install flow is shown whole: the dialog takes the height
// that state needs, within the screen, and only long notes scroll beyond it.
TEST_F(UpdateScreens, TheDialogTakesTheSizeOfEachStateOfItsFlow) {
  UpdateManifest longNotes = manifest();
  QStringList lines;
  // 120 lines are meant to be taller than the screen, which forces the notes to scroll.
  for (int i = 1; i <= 120; ++i) lines << QStringLiteral("Change %1 of this release.").arg(i);
  longNotes.notes = {{QStringLiteral("en"), lines.join(u'\n')}};
  for (bool persian : {false, true}) {
    for (bool scrolled : {false, true}) {
      SCOPED_TRACE(std::string(persian ? "fa" : "en") + (scrolled ? ", long notes" : ""));
      QWidget host;
      language(&host, persian);
      host.resize(900, 700);
      host.show();
      UpdateAvailableDialog dialog(scrolled ? longNotes : manifest(), QStringLiteral("1.4.1"), deps_, {}, &host);
      dialog.show();
      const auto notes = dialog.findChild<QWidget*>(QStringLiteral("update:notes"));
      ASSERT_NE(notes, nullptr);
      // Checks the dialog in its current state; call it after each change of state. It settles
      // events first, since new sizes arrive through the event loop.
      auto expectWhole = [&](const QString& state) {
        test::settleEvents();
        SCOPED_TRACE(state.toStdString());
        if (!scrolled)
          shootUpdateScreen(&dialog, QStringLiteral("update_dialog_fits_%1_%2").arg(persian ? u"fa" : u"en", state));
        EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()))
            << dialog.frameGeometry().height() << " on " << dialog.screen()->availableGeometry().height();
        // Direct children only: the pieces the flow lays out itself, not the inner widgets of its
        // buttons. Later belongs to the dialog, so it is added by hand.
        QList<QWidget*> parts = dialog.flow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        parts << dialog.laterButton();
        for (QWidget* part : parts) {
          if (!part->isVisible()) continue;
          const QString name =
              QString::fromUtf8(part->metaObject()->className()) + u' ' + part->property("text").toString();
          // Where the part would lie if nothing cut it; any difference from inView() means a
          // parent hides some of it.
          const QRect whole(part->mapTo(&dialog, QPoint()), part->size());
          EXPECT_EQ(inView(part), whole) << name.toStdString() << ": " << inView(part).height() << " of "
                                         << whole.height() << " px high in view";
          // A wrapped label squeezed by its layout passes the clipping check, as its own rectangle
          // is whole while its text is cut. Comparing with the height its width needs catches
          // that.
          if (part->hasHeightForWidth())
            EXPECT_GE(part->height(), part->heightForWidth(part->width())) << name.toStdString();
        }
        // The notes are whole too while the screen has room for them, else
        // they scroll.
        if (!scrolled) EXPECT_EQ(inView(notes), QRect(notes->mapTo(&dialog, QPoint()), notes->size()));
        // A scroll area holds its content inside a viewport, so the area is two parents up.
        auto* notesScroll = qobject_cast<QScrollArea*>(notes->parentWidget()->parentWidget());
        ASSERT_NE(notesScroll, nullptr);
        // Checked both ways: short notes must not scroll, and long ones must.
        EXPECT_EQ(notesScroll->verticalScrollBar()->maximum() > 0, scrolled);
      };
      expectWhole(QStringLiteral("ready"));
      // Kept to compare at the end: after growing for progress or an error, the dialog must shrink
      // back to this height.
      const int readyHeight = dialog.height();
      dialog.flow()->start();
      // The installer is shared by all four passes, so runs already has entries from the second
      // pass on, and busy() is what tells that this dialog has started.
      ASSERT_TRUE(waitUntil([&] { return !installer_.runs.isEmpty() && dialog.busy(); }));
      installer_.runs.last()->progress(UpdateInstallProgress::download(21'000'000, 52'400'000));
      expectWhole(QStringLiteral("downloading"));
      installer_.runs.last()->problem = UpdateInstallProblem::corruptDownload;
      installer_.runs.last()->end();
      ASSERT_TRUE(waitUntil([&] { return dialog.flow()->state() == UpdateFlow::State::failed; }));
      expectWhole(QStringLiteral("failed"));
      dialog.flow()->start();
      ASSERT_TRUE(waitUntil([&] { return dialog.busy(); }));
      installer_.runs.last()->progress({UpdateInstallPhase::installing, std::nullopt, 0, std::nullopt});
      expectWhole(QStringLiteral("installing"));
      installer_.runs.last()->problem = UpdateInstallProblem::cancelled;
      installer_.runs.last()->end();
      ASSERT_TRUE(waitUntil([&] { return dialog.flow()->state() == UpdateFlow::State::idle; }));
      expectWhole(QStringLiteral("ready_again"));
      EXPECT_EQ(dialog.height(), readyHeight) << "the dialog keeps the height of a state it left";
    }
  }
}

// Saves twelve pictures: two languages, two themes, and the ready, busy and failed states. Its
// checks just make sure that each state is reached before the picture is taken.
TEST_F(UpdateScreens, DialogScreenshots) {
  for (bool persian : {false, true}) {
    for (bool dark : {false, true}) {
      QWidget host;
      language(&host, persian, dark);
      host.resize(900, 700);
      host.show();
      UpdateAvailableDialog dialog(manifest(), QStringLiteral("1.4.1"), deps_, {}, &host);
      dialog.show();
      // A fixed width keeps the pictures comparable, with the height the dialog asks for.
      dialog.resize(480, dialog.sizeHint().height());
      const QString name =
          QStringLiteral("update_dialog_%1_%2").arg(persian ? u"fa" : u"en", dark ? u"dark" : u"light");
      shootUpdateScreen(&dialog, name);
      dialog.flow()->start();
      ASSERT_TRUE(waitUntil([&] { return !installer_.runs.isEmpty(); }));
      installer_.runs.last()->progress(UpdateInstallProgress::download(21'000'000, 52'400'000));
      shootUpdateScreen(&dialog, name + QStringLiteral("_busy"));
      installer_.runs.last()->problem = UpdateInstallProblem::corruptDownload;
      installer_.runs.last()->end();
      ASSERT_TRUE(waitUntil([&] { return dialog.flow()->state() == UpdateFlow::State::failed; }));
      shootUpdateScreen(&dialog, name + QStringLiteral("_failed"));
    }
  }
}

}  // namespace
}  // namespace qiv
