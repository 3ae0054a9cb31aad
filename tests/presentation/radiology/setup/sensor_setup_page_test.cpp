/*
 * Drives the sensor setup wizard page through real clicks and checks the step it reaches, the
 * widgets it offers and its English and Persian texts. The fixture builds the page with scripted
 * devices, a temporary preference store that can refuse writes, and virtual timers, then follows
 * the page's state holder through a guarded pointer. Tests of the steps open the page alone; tests
 * of leaving push it over a home page in a router. Scripted values are shared through the fixture,
 * so those the holder factory copies must be set before the page is opened. Teardown waits until
 * the holder has really gone, because it can outlive its page.
 */
#include "presentation/features/radiology/setup/sensor_setup_page.h"

#include "core/utils/isolated_path.h"
#include "core/utils/text_helpers.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/known_folder_files.h"
#include "data/settings/radiology_prefs.h"
#include "domain/capture/radiograph_device_registry.h"
#include "l10n/app_localizations.h"
#include "presentation/features/radiology/setup/sensor_setup_steps.h"
#include "setup_devices_fake.h"
#include "support/backend/run_task.h"
#include "support/later_listener_port.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/sync/virtual_timers.h"
#include "support/temp_preferences.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QTextLayout>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using Step = SensorSetupStep;

// Makes a 300 by 200 grey film with a lighter block in the middle and returns it as PNG bytes. The
// USB test checks the fitted preview against this very size, so the two must change together.
QByteArray filmPng() {
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  QPainter p(&image);
  p.fillRect(60, 40, 180, 120, QColor(200, 200, 200));
  // Painting is ended before the image is encoded, so the painter no longer holds the image when
  // it is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Holds what one test shares with its page. Members are destroyed in reverse order, so the
// preferences are declared before the page, router and view whose holder keeps a raw pointer to
// them.
class SensorSetupPageTest : public ::testing::Test {
 public:
  // The layers are built from the inside out: temporary store, wrapper that can refuse writes,
  // then the typed preferences. The port is set before a page exists, so a receiver started by the
  // wizard doesn't begin on the default one.
  void SetUp() override {
    flaky_ = std::make_unique<FlakyPreferences>(temp_.prefs());
    prefs_ = std::make_unique<RadiologyPrefs>(*flaky_, &KnownFolderFiles::nameKeyOfPath);
    prefs_->setDicomPort(portForALaterListener());
    applyLook(nullptr, false, false);
  }
  // Destroys the view before the router it refers to, then waits for the holder, which may still
  // be closing after its page is gone. Without the wait it could reach preferences that are being
  // destroyed.
  void TearDown() override {
    view_.reset();
    router_.reset();
    page_.reset();
    ASSERT_TRUE(waitUntil([&] { return !holder_; }, safetyNet(20s))) << "the holder went after its close";
    applyLook(nullptr, false, false);
    settleEvents();
  }
  // Builds the page's dependencies around this fixture. Both callbacks capture the fixture, so it
  // has to outlive the page.
  SensorSetupPageDeps deps() {
    SensorSetupPageDeps d;
    // Runs when a holder is made, and copies the engine and permission flags at that moment.
    // Changing them later has no effect on a page that is already open.
    d.holder = [this] {
      auto devices = std::make_unique<ScriptedSetupDevices>();
      // The raw pointer is taken before ownership moves on, which lets a test keep scripting the
      // devices from outside.
      devices_ = devices.get();
      devices_->worker = worker_;
      SensorSetupDeps h;
      h.devices = std::move(devices);
      h.prefs = prefs_.get();
      h.watcher = std::make_unique<HotFolderWatcher>();
      h.timers = timers_;
      h.mayManageDevices = mayManageDevices_;
      return h;
    };
    // The answer is read at each call, so a test can change it while the page is open. An empty
    // optional stands for a folder dialog closed without a choice.
    d.pickFolder = [this](QWidget*) { return picked_; };
    return d;
  }
  // The page alone, as a person sees it.
  void open() {
    // When a page is already open, the new one is built first and the old one is destroyed by the
    // assignment. From the next line on, the holder pointer follows the new page only.
    page_ = std::make_unique<SensorSetupPage>(deps());
    holder_ = page_->cubit();
    applyLook(page_.get(), false, false);
    page_->resize(760, 900);
    page_->show();
    settleEvents();
  }
  // The page pushed over a home page, in a router.
  SensorSetupPage* openInRouter() {
    // This path leaves page_ null, so shown() without an explicit root, and tap() and shoot() with
    // it, can't be used after it. Router tests work through the returned page and the holder
    // instead.
    router_ = std::make_unique<Router>(QList<Route>{
        Route(QStringLiteral("/home"), [](const RouteState&) { return new QLabel(QStringLiteral("home")); }),
        Route(QStringLiteral("/radiology-setup"), [this](const RouteState&) { return new SensorSetupPage(deps()); }),
    });
    view_ = std::make_unique<RouterView>(*router_);
    view_->resize(760, 900);
    view_->show();
    router_->go(QStringLiteral("/home"));
    // Home must be in place before the push, since the tests of leaving expect to land on it.
    EXPECT_TRUE(waitUntil([&] { return router_->location() == u"/home"; }));
    // The push is started without waiting for its own result. The next wait looks for the page as
    // the view's current widget, which is what the tests need.
    startDetached(router_->push(QStringLiteral("/radiology-setup")).then([](QVariant) {}), QStringLiteral("test"),
                  QStringLiteral("push"));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<SensorSetupPage*>(view_->currentWidget()) != nullptr; }));
    auto* page = qobject_cast<SensorSetupPage*>(view_->currentWidget());
    holder_ = page ? page->cubit() : nullptr;
    settleEvents();
    return page;
  }
  SensorSetupPage* page() const { return page_.get(); }
  // Valid only while the holder lives. After a page is closed, test holder_ itself rather than
  // reading the state.
  const SensorSetupState& s() const { return holder_->state(); }
  // Returns the first widget of that name that is not hidden below the root, or null. Null
  // therefore covers both "never built" and "built but hidden", which is how the tests say that
  // something is not offered.
  template <typename W = QWidget>
  W* shown(const QString& name, QWidget* in = nullptr) const {
    QWidget* root = in ? in : static_cast<QWidget*>(page_.get());
    // Visibility is judged relative to the root, so a step that is kept but hidden doesn't match
    // even if it has a widget of the same name.
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  // Clicks a visible widget and lets the resulting events run, so a test can often read the new
  // state straight away. A failed lookup returns from this helper only; the calling test goes on.
  void tap(const QString& name) {
    QWidget* w = shown(name);
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton);
    settleEvents();
  }
  // Names the texts a screenshot must contain, as a function of the language: the callback gets
  // true for Persian. It may run more than once for one shot, so it should not change any state.
  void shoot(const QString& name, const std::function<QStringList(bool)>& keys) {
    shootAndCheckEveryLook(
        QStringLiteral("sensor_setup"), name, page_.get(),
        [&](bool fa, bool dark) { applyLook(page_.get(), fa, dark); }, keys);
  }
  // Returns a list of one text so that several calls can be joined with + into the keys of one
  // shot.
  static QStringList both(bool fa, const QString& en, const QString& far) { return {fa ? far : en}; }

  // Time starts at zero and is shared with the holder, so delays made through these timers don't
  // depend on the real clock.
  std::shared_ptr<VirtualTimers> timers_ =
      std::make_shared<VirtualTimers>(DateTime::fromMicrosecondsSinceEpoch(0, true));
  TempPreferences temp_;
  // Kept beside prefs_, which writes through it, so that a test can turn refusal on and off in the
  // middle of a run.
  std::unique_ptr<FlakyPreferences> flaky_;
  std::unique_ptr<RadiologyPrefs> prefs_;
  bool worker_ = true;
  bool mayManageDevices_ = true;
  // Owned by the holder, not by the fixture. It dangles once that holder is gone and is set again
  // when the next one is made.
  ScriptedSetupDevices* devices_ = nullptr;
  std::optional<QString> picked_;
  std::unique_ptr<SensorSetupPage> page_;
  // Turns null by itself when the holder is destroyed, which is the signal the waits for a
  // finished close rely on.
  QPointer<SensorSetupCubit> holder_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouterView> view_;
};

// The missing engine is worded for the system and for the reader: on Linux
// no engine is made (no reinstall, no engine path), on Windows only whoever
// looks after the devices is told to reinstall and shown the engine's path.
TEST_F(SensorSetupPageTest, WithoutACaptureEngineTheSensorCardIsDimmedAndTheOthersWork) {
  // One reader of the page: whether they may manage devices, the shot's name, the expected
  // sentence in both languages, and whether the engine's path should be shown.
  struct Case {
    bool mayManage;
    const char* shot;
    QString en, fa;
    bool diagnostics;
  };
#ifdef Q_OS_WIN
  const Case cases[] = {
      {true, "kind_no_engine", QStringLiteral("Capture engine missing — reinstall Qiv on this PC"),
       QStringLiteral(
           "موتور عکس‌برداری پیدا نشد — قیو را روی این رایانه دوباره نصب کنید"),
       true},
      {false, "kind_no_engine_staff",
       QStringLiteral("Capture engine missing — ask whoever looks after this PC to reinstall Qiv"),
       QStringLiteral(
           "موتور عکس‌برداری پیدا نشد — از کسی که این رایانه را نگه‌داری می‌کند بخواهید قیو را دوباره نصب کند"),
       false},
  };
#else
  const QString en = QStringLiteral(
      "USB sensors are captured on Windows only — on this computer use a panoramic/CBCT unit or a plate scanner's "
      "folder");
  const QString fa = QStringLiteral(
      "سنسورهای USB فقط در ویندوز عکس می‌گیرند — در این رایانه از دستگاه پانورامیک/سی‌بی‌سی‌تی یا پوشهٔ اسکنر "
      "فسفرپلیت استفاده کنید");
  const Case cases[] = {{true, "kind_no_engine", en, fa, false}, {false, "kind_no_engine_staff", en, fa, false}};
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    // Both flags are set before open(), because the factory copies them into the new holder. Each
    // case gets its own page.
    worker_ = false;
    mayManageDevices_ = c.mayManage;
    open();
    ASSERT_FALSE(s().engineReady);
    QWidget* usb = shown(QStringLiteral("setup-kind-usbSensor"));
    ASSERT_TRUE(usb);
    EXPECT_FALSE(usb->isEnabled());
    // The click goes to the disabled card on purpose: looking dimmed is not enough, the step must
    // also stay where it was.
    QTest::mouseClick(usb, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(s().step, Step::chooseKind);
    auto* missing = shown<QLabel>(QStringLiteral("setup-engine-missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text(), c.en);
    EXPECT_FALSE(missing->text().contains(u"reinstall") && !c.mayManage);
    auto* diagnostics = shown<QLabel>(QStringLiteral("setup-engine-diagnostics"));
    EXPECT_EQ(diagnostics != nullptr, c.diagnostics);
    if (diagnostics)
      EXPECT_TRUE(diagnostics->textInteractionFlags() & Qt::TextSelectableByMouse) << "selectable for copying";
    shoot(QString::fromLatin1(c.shot), [&c](bool fa) { return QStringList{fa ? c.fa : c.en}; });
    // The missing engine must block only the sensor card, so the folder path is entered from the
    // same page.
    tap(QStringLiteral("setup-kind-folderDevice"));
    EXPECT_EQ(s().step, Step::configureFolder);
  }
}

// Walks the sensor path from the first step to the last with one page, so each part depends on the
// step and the scripted devices left by the part before it.
TEST_F(SensorSetupPageTest, TheUsbPathInEveryLook) {
  open();
  EXPECT_TRUE(shown(QStringLiteral("setup-kind-usbSensor"))->isEnabled());
  EXPECT_EQ(shown(QStringLiteral("setup-engine-missing")), nullptr);
  shoot(QStringLiteral("kind"), [](bool fa) {
    return both(fa, QStringLiteral("What are you connecting?"),
                QStringLiteral("چه دستگاهی وصل می‌کنید؟")) +
           both(fa, QStringLiteral("Intraoral sensor"), QStringLiteral("سنسور داخل‌دهانی")) +
           both(fa, QStringLiteral("Connect an imaging device"), QStringLiteral("اتصال دستگاه تصویربرداری"));
  });

  // The only source listed belongs to no brand chosen below, so the driver step will start out
  // waiting. The list is replaced later to let the driver appear.
  devices_->listings = {listed({QStringLiteral("WIA Scanner")})};
  tap(QStringLiteral("setup-kind-usbSensor"));
  ASSERT_EQ(s().step, Step::chooseBrand);
  // Sixteen brands, the two that go through their vendor's program with the pill, then "Not listed".
  QWidget* view = page()->shownView();
  QStringList order;
  // The prefix matches both the cards named "setup-brand:" plus a brand and the final
  // "setup-brand-notListed", giving 18 + 1 = 19 names in the order the cards were added.
  for (AppCard* card : view->findChildren<AppCard*>())
    if (card->objectName().startsWith(QStringLiteral("setup-brand"))) order << card->objectName();
  ASSERT_EQ(order.size(), 19);
  EXPECT_EQ(order.last(), u"setup-brand-notListed");
  const QList<DeviceProfile> brands = holder_->brands();
  // The cards must follow the holder's brand order. The pill is expected for i = 16 and 17 only,
  // so a vendor-app brand placed among the first sixteen fails here.
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(order[i], QStringLiteral("setup-brand:") + brands[i].brand);
    AppCard* card = view->findChild<AppCard*>(order[i]);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("setup-vendor-pill")) != nullptr, i >= 16) << i;
  }
  shoot(QStringLiteral("brand"), [](bool fa) {
    return both(fa, QStringLiteral("Which brand is your sensor?"), QStringLiteral("سنسور شما چه برندی است؟")) +
           both(fa, QStringLiteral("Via vendor app"), QStringLiteral("از طریق برنامهٔ سازنده")) +
           both(fa, QStringLiteral("Not listed / not sure"), QStringLiteral("در فهرست نیست / مطمئن نیستم"));
  });

  // A vendor-app brand opens its sheet, which leads to the folder path.
  QTest::mouseClick(view->findChild<AppCard*>(order[16]), Qt::LeftButton);
  GlassSheet* sheet = nullptr;
  // The sheet is searched for from the window, not inside the shown step, and is accepted only
  // once it is visible.
  ASSERT_TRUE(waitUntil([&] {
    sheet = page()->window()->findChild<GlassSheet*>(QStringLiteral("setup-vendor-sheet"));
    return sheet && sheet->isVisible();
  }));
  EXPECT_TRUE(shownTexts(sheet).join(u' ').contains(QStringLiteral("capture only through the vendor's own software")));
  // Closing the sheet this way chooses nothing, so the brand step is still there for the next tap.
  sheet->done(0);
  settleEvents();
  EXPECT_EQ(s().step, Step::chooseBrand);

  // A brand: its tip and driver page; the driver appears while the step watches.
  tap(QStringLiteral("setup-brand:Vatech"));
  ASSERT_EQ(s().step, Step::installDriver);
  EXPECT_TRUE(shown(QStringLiteral("setup-tip")));
  // This installation names no download page: staff are sent to their dealer.
  EXPECT_EQ(shown(QStringLiteral("setup-driver-page")), nullptr);
  EXPECT_TRUE(shown(QStringLiteral("setup-driver-ask-dealer")));
  // The two ways forward exclude each other: "continue anyway" while no driver is found, the plain
  // "continue" once one is.
  EXPECT_TRUE(shown(QStringLiteral("setup-continue-anyway")));
  EXPECT_EQ(shown(QStringLiteral("setup-continue")), nullptr);
  shoot(QStringLiteral("driver_waiting"), [](bool fa) {
    // Numbers on this step follow the reader's language, unlike the port on the network step,
    // which keeps its Latin digits.
    return QStringList{fa ? QStringLiteral("۱") : QStringLiteral("1"), fa ? QStringLiteral("۳") : QStringLiteral("3")} +
           both(fa, QStringLiteral("Waiting for the driver to appear…"), QStringLiteral("در انتظار پیدا شدن درایور…")) +
           both(fa, QStringLiteral("Tip for"), QStringLiteral("نکتهٔ")) +
           both(fa, QStringLiteral("ask your dealer for it."), QStringLiteral("آن را از فروشندهٔ دستگاه بخواهید."));
  });
  // The list and the details are both in place before the rescan, so one scan can find the driver
  // and describe it.
  devices_->listings = {listed({QStringLiteral("WIA Scanner"), QStringLiteral("Vatech IntraOral")})};
  devices_->details = {
      TwainSourceDetail{QStringLiteral("Vatech IntraOral"), QStringLiteral("2.1"), QStringLiteral("Vatech")}};
  tap(QStringLiteral("setup-rescan"));
  // Waits for the detection and the details together, because the shot below needs both: name
  // "Vatech IntraOral" and version "2.1" are shown as "Vatech IntraOral v2.1".
  ASSERT_TRUE(waitUntil([&] { return s().detection.has_value() && !s().sourceDetails.isEmpty(); }));
  settleEvents();
  EXPECT_TRUE(shown(QStringLiteral("setup-continue")));
  EXPECT_TRUE(shown(QStringLiteral("setup-source-detail")));
  shoot(QStringLiteral("driver_found"), [](bool fa) {
    return both(fa, QStringLiteral("Found your sensor: "), QStringLiteral("سنسور شما پیدا شد: ")) +
           QStringList{QStringLiteral("Vatech IntraOral v2.1")};
  });

  tap(QStringLiteral("setup-continue"));
  ASSERT_EQ(s().step, Step::testCapture);
  // Each scripted error code must lead to its own advice: "crash" to the crashed engine here,
  // "worker_unavailable" to the missing one further down.
  devices_->captureError = QStringLiteral("crash");
  tap(QStringLiteral("setup-start-test"));
  ASSERT_EQ(s().testGuidance, SetupFailureGuidance::engineCrashed);
  shoot(QStringLiteral("test_advice"),
        [](bool fa) { return both(fa, QStringLiteral("Try once more"), QStringLiteral("یک بار دیگر امتحان کنید")); });
  // No engine to answer: on Linux, where none is made, the advice says what
  // this computer can do instead of asking to close the sensor's program.
  devices_->captureError = QStringLiteral("worker_unavailable");
  tap(QStringLiteral("setup-start-test"));
  ASSERT_EQ(s().testGuidance, SetupFailureGuidance::engineMissing);
  {
    auto* advice = shown<QLabel>(QStringLiteral("setup-test-advice"));
    ASSERT_TRUE(advice);
#ifdef Q_OS_WIN
    EXPECT_TRUE(advice->text().contains(QStringLiteral("Close the sensor's own program")))
        << advice->text().toStdString();
#else
    EXPECT_EQ(advice->text(), QStringLiteral("USB sensors are captured on Windows only — on this computer use a "
                                             "panoramic/CBCT unit or a plate scanner's folder."));
#endif
  }
  // The old error is cleared so that this capture can succeed. Holding it keeps the test running
  // long enough to check the stage text and the Cancel button, until releaseCapture() ends it.
  devices_->captureError.reset();
  devices_->holdCapture = true;
  // A reported stage is what brings up Cancel here; the next test runs a capture without one and
  // expects no Cancel.
  devices_->stages = {SensorCaptureStage::waiting};
  tap(QStringLiteral("setup-start-test"));
  ASSERT_TRUE(s().testRunning);
  EXPECT_TRUE(shown(QStringLiteral("setup-cancel-test")));
  shoot(QStringLiteral("test_running"), [](bool fa) {
    return both(fa, QStringLiteral("Sensor ready — take the X-ray now."),
                QStringLiteral("سنسور آماده است — اکنون رادیوگرافی بگیرید."));
  });
  devices_->releaseCapture(filmPng());
  ASSERT_TRUE(waitUntil([&] { return s().testPreview != nullptr; }));
  settleEvents();
  auto* film = shown<SetupTestFilm>(QStringLiteral("setup-test-film"));
  ASSERT_TRUE(film);
  // The fitted picture is made after the widget appears, so its size can't be compared until it
  // exists.
  ASSERT_TRUE(waitUntil([&] { return !film->fitted().isNull(); }));
  // The film keeps its 3:2 shape inside a box one pixel smaller each way. A widget of 601 by 501
  // leaves 600 by 500, and the film must then be 600 by 400.
  EXPECT_EQ(film->fitted().size(), QSize(300, 200).scaled(film->size() - QSize(1, 1), Qt::KeepAspectRatio))
      << "the film as large as its box holds";
  shoot(QStringLiteral("test_result"), [](bool fa) {
    return both(fa, QStringLiteral("Your sensor works!"), QStringLiteral("سنسور شما کار می‌کند!")) +
           both(fa, QStringLiteral("Use this sensor"), QStringLiteral("استفاده از این سنسور"));
  });
  tap(QStringLiteral("setup-use-sensor"));
  ASSERT_EQ(s().step, Step::done);
  // What is saved is the driver's source name as listed, not the brand that was picked on the way.
  EXPECT_EQ(prefs_->lastTwainSource(), u"Vatech IntraOral");
  shoot(QStringLiteral("done_sensor"), [](bool fa) {
    return both(fa, QStringLiteral("All set!"), QStringLiteral("همه‌چیز آماده است!")) +
           both(fa, QStringLiteral("is now this workstation's sensor"),
                QStringLiteral("از این پس سنسور این ایستگاه است"));
  });
}

// Covers the sensor path without a brand, where nothing tells the wizard which of two drivers is
// the sensor and the person has to pick.
TEST_F(SensorSetupPageTest, NotListedSeveralSourcesAndACaptureWithoutStages) {
  open();
  devices_->listings = {listed({QStringLiteral("Alpha"), QStringLiteral("Beta")})};
  tap(QStringLiteral("setup-kind-usbSensor"));
  tap(QStringLiteral("setup-brand-notListed"));
  ASSERT_EQ(s().step, Step::installDriver);
  EXPECT_EQ(shown(QStringLiteral("setup-tip")), nullptr) << "no brand, no tip";
  EXPECT_EQ(shown(QStringLiteral("setup-driver-page")), nullptr);
  EXPECT_EQ(shown(QStringLiteral("setup-driver-ask-dealer")), nullptr);
  tap(QStringLiteral("setup-continue-anyway"));
  ASSERT_EQ(s().step, Step::testCapture);
  // With Alpha and Beta both installed the wizard must not guess, so the test can't start until
  // one has been chosen.
  EXPECT_FALSE(shown(QStringLiteral("setup-start-test"))->isEnabled()) << "pick a source first";
  shoot(QStringLiteral("test_choose_source"), [](bool fa) {
    return both(
        fa, QStringLiteral("Several imaging drivers are installed. Which one is your sensor?"),
        QStringLiteral(
            "چند درایور تصویربرداری نصب است. کدام‌یک سنسور شماست؟"));
  });
  tap(QStringLiteral("setup-source:Beta"));
  EXPECT_EQ(s().pickedSource, u"Beta");
  ASSERT_TRUE(shown(QStringLiteral("setup-start-test"))->isEnabled());
  // A capture that reports no stage: the generic text and no Cancel.
  devices_->holdCapture = true;
  tap(QStringLiteral("setup-start-test"));
  // The capture has to be asked of the picked source, not simply of the first one listed.
  EXPECT_EQ(devices_->capturedFrom, u"Beta");
  auto* stage = shown(QStringLiteral("setup-test-stage"));
  ASSERT_TRUE(stage);
  EXPECT_TRUE(shownTexts(stage).join(u' ').contains(QStringLiteral("Taking the test X-ray…")));
  EXPECT_EQ(shown(QStringLiteral("setup-cancel-test")), nullptr);
  // Cancelled: no advice, and the test is offered again.
  devices_->captureError = QStringLiteral("cancelled");
  devices_->releaseCapture(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !s().testRunning; }));
  settleEvents();
  // The state does record the cancelling as its guidance, yet the page shows no advice for it,
  // since stopping was the person's own choice.
  EXPECT_EQ(s().testGuidance, SetupFailureGuidance::cancelled);
  EXPECT_EQ(shown(QStringLiteral("setup-test-advice")), nullptr);
  EXPECT_TRUE(shown(QStringLiteral("setup-start-test")));
}

// Follows the receiver through waiting, an arrived image, a port in use, a retry and the last
// step, all on one page.
TEST_F(SensorSetupPageTest, TheNetworkPathInEveryLook) {
  open();
  // Set before the step is entered, so that the page can say the receiver was already switched on.
  prefs_->setDicomListenerEnabled(true);
  tap(QStringLiteral("setup-kind-networkUnit"));
  ASSERT_TRUE(waitUntil([&] { return s().dicomListening; }, safetyNet(20s)));
  settleEvents();
  const QStringList values = [&] {
    QStringList out;
    // Collects the visible values in page order: AE title, port, then address. Each is expected
    // inside isolation marks, which keep its own reading order within Persian text.
    for (QLabel* l : page()->shownView()->findChildren<QLabel*>(QStringLiteral("setup-dicom-value")))
      if (l->isVisibleTo(page())) out << l->text();
    return out;
  }();
  EXPECT_EQ(values, (QStringList{isolatedText(u"QIV_SCP"), isolatedText(QString::number(prefs_->dicomPort())),
                                 isolatedText(u"192.168.1.20")}));
  EXPECT_TRUE(shown(QStringLiteral("setup-dicom-already-on")));
  shoot(QStringLiteral("network_waiting"), [this](bool fa) {
    // The port keeps its Latin digits in Persian too.
    return both(fa, QStringLiteral("Waiting for the first image…"), QStringLiteral("در انتظار نخستین تصویر…")) +
           QStringList{QString::number(prefs_->dicomPort())} +
           both(fa, QStringLiteral("AE title"), QStringLiteral("نام AE"));
  });
  // What the receiver announces; the page only says it came.
  Q_EMIT holder_->dicomServer()->imageReceived(QStringLiteral("/tmp/x.dcm"));
  settleEvents();
  shoot(QStringLiteral("network_received"), [](bool fa) {
    return both(fa, QStringLiteral("Image received — the connection works!"),
                QStringLiteral("تصویر رسید — اتصال برقرار است!"));
  });
  // The port taken by another program.
  QTcpServer other;
  // Port 0 lets the system choose a free port, and this server then holds it so that the wizard's
  // receiver can't listen there.
  ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
  prefs_->setDicomPort(other.serverPort());
  // Going back and entering the step again makes the wizard take up the changed port, as the
  // preference was written while it was listening on the old one.
  tap(QStringLiteral("setup-back"));
  ASSERT_EQ(s().step, Step::chooseKind);
  tap(QStringLiteral("setup-kind-networkUnit"));
  ASSERT_TRUE(waitUntil([&] { return s().dicomPortBusy; }, safetyNet(20s)));
  settleEvents();
  EXPECT_TRUE(shown(QStringLiteral("setup-dicom-retry")));
  shoot(QStringLiteral("network_port_busy"), [](bool fa) {
    return both(fa, QStringLiteral("already using the DICOM port"),
                QStringLiteral("از پورت DICOM استفاده می‌کند")) +
           both(fa, QStringLiteral("Retry"), QStringLiteral("تلاش دوباره"));
  });
  // The port is freed before the retry, which must then succeed on the same number without leaving
  // the step.
  other.close();
  tap(QStringLiteral("setup-dicom-retry"));
  ASSERT_TRUE(waitUntil([&] { return s().dicomListening; }, safetyNet(20s)));
  settleEvents();
  tap(QStringLiteral("setup-keep-receiving"));
  ASSERT_TRUE(waitUntil([&] { return s().step == Step::done; }, safetyNet(20s)));
  settleEvents();
  // Pushed images wait and are filed one by one on the patient's page, so
  // the last step must not promise that they land anywhere by themselves.
  shoot(QStringLiteral("done_network"), [this](bool fa) {
    // These checks sit inside the key callback so that they run in each language, each looking for
    // that language's own word.
    const QLabel* message = shown<QLabel>(QStringLiteral("setup-done-message"));
    const QString said = message ? message->text() : QString();
    EXPECT_FALSE(said.isEmpty());
    EXPECT_FALSE(said.contains(fa ? QStringLiteral("خودکار") : QStringLiteral("automatically"))) << said.toStdString();
    return both(
               fa, QStringLiteral("The receiver stays on while anyone is signed in."),
               QStringLiteral(
                   "گیرنده تا وقتی کسی وارد برنامه شده است روشن می‌ماند.")) +
           both(
               fa, QStringLiteral("Images the unit sends wait on this computer"),
               QStringLiteral(
                   "تصاویری که دستگاه می‌فرستد روی این رایانه منتظر می‌مانند")) +
           both(fa, QStringLiteral("to see each one and file it there."),
                QStringLiteral("تا هر تصویر را ببینید و همان‌جا ثبت کنید."));
  });
}

// Goes from found folders to a watched one, then through a file landing and a refused save, with
// one page throughout.
TEST_F(SensorSetupPageTest, TheFolderPathShowsSixCandidatesInEveryLook) {
  open();
  const QTemporaryDir folder;
  // Eight candidates, Export0 to Export7, are scripted but only six cards may show. Export5 is
  // therefore the last visible one, and the shot below looks for it.
  for (int i = 0; i < 8; ++i)
    devices_->folders << FolderCandidate{QStringLiteral("C:/Users/Dr/Pictures/EzDent-i/Export%1").arg(i), 3,
                                         std::nullopt, QStringLiteral("Vatech")};
  tap(QStringLiteral("setup-kind-folderDevice"));
  ASSERT_EQ(s().folderCandidates.size(), 8);
  int cards = 0;
  for (AppCard* card : page()->shownView()->findChildren<AppCard*>(QStringLiteral("setup-folder-candidate")))
    cards += card->isVisibleTo(page());
  EXPECT_EQ(cards, 6);
  shoot(QStringLiteral("folder_candidates"), [](bool fa) {
    return both(fa, QStringLiteral("Pick the export folder"), QStringLiteral("پوشهٔ خروجی را انتخاب کنید")) +
           QStringList{isolatedPath(u"C:/Users/Dr/Pictures/EzDent-i/Export5"), isolatedText(u"Vatech")};
  });
  // Browse closed without a choice changes nothing; with one, the watch starts.
  tap(QStringLiteral("setup-browse"));
  EXPECT_EQ(s().chosenFolder, std::nullopt);
  picked_ = folder.path();
  tap(QStringLiteral("setup-browse"));
  ASSERT_TRUE(waitUntil([&] { return s().chosenFolder == folder.path(); }));
  settleEvents();
  shoot(QStringLiteral("folder_watching"), [&](bool fa) {
    return both(fa, QStringLiteral("Watching "), QStringLiteral("در حال پایش ")) +
           QStringList{isolatedPath(folder.path())};
  });
  // In Persian the path keeps its own reading order inside the sentence: its
  // characters stand left to right (the first position, where the path's
  // run meets the sentence, is the run's far edge and is not compared).
  applyLook(page(), true, false);
  settleEvents();
  auto* status = shown<QLabel>(QStringLiteral("setup-folder-status"));
  ASSERT_TRUE(status);
  const QString line = status->text();
  // The search finds the path itself, so the index points at its first character and skips the
  // sentence and any marks before it.
  const qsizetype slash = line.indexOf(folder.path());
  ASSERT_GE(slash, 0);
  // The label's text is laid out again with the same font and a right-to-left paragraph, since a
  // label doesn't tell where its single characters stand.
  QTextLayout layout(line, status->font());
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine laid = layout.createLine();
  // The width is far beyond any path, so everything stays on one line and the positions can be
  // compared with each other.
  laid.setLineWidth(100000);
  layout.endLayout();
  // Never back: two letters the font joins in one ligature ("fi" in a random
  // folder name) share one cursor place, so a step may stand still.
  for (qsizetype i = slash + 1; i + 1 < slash + folder.path().size(); ++i)
    ASSERT_LE(laid.cursorToX(int(i)), laid.cursorToX(int(i + 1))) << "at " << i - slash << " of " << line.toStdString();
  // The loop allows equal positions and would also pass if none of them moved, so the two ends
  // must differ strictly.
  EXPECT_LT(laid.cursorToX(int(slash + 1)), laid.cursorToX(int(slash + folder.path().size() - 1)));
  applyLook(page(), false, false);
  // The watch sees a file land.
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // The file is written only after the watch has started, and as a real picture, so that the step
  // sees it arrive as a new export.
  ASSERT_TRUE(picture.save(QDir(folder.path()).filePath(QStringLiteral("a.png"))));
  ASSERT_TRUE(waitUntil([&] { return s().folderFileSeen; }, safetyNet(30s)));
  settleEvents();
  shoot(QStringLiteral("folder_file_seen"), [](bool fa) {
    return both(fa, QStringLiteral("File detected — import works!"),
                QStringLiteral("فایل شناسایی شد — واردکردن کار می‌کند!"));
  });
  // A refused write keeps the step and says so.
  flaky_->refuseWrites = true;
  tap(QStringLiteral("setup-watch-folder"));
  EXPECT_EQ(s().step, Step::configureFolder);
  EXPECT_EQ(noticeText(page()), AppLocalizations::of(page()).errorGeneric());
  flaky_->refuseWrites = false;
  // The notice is cleared so that it doesn't stay over the page for the next shot.
  clearNotices(page());
  tap(QStringLiteral("setup-watch-folder"));
  ASSERT_TRUE(waitUntil([&] { return s().step == Step::done; }));
  settleEvents();
  shoot(QStringLiteral("done_folder"), [](bool fa) {
    return both(fa, QStringLiteral("Folder watching is on."), QStringLiteral("پایش پوشه روشن است."));
  });
}

// No folders and no sources are scripted here, so both paths run empty and the wizard must still
// reach its last step without claiming a saved sensor.
TEST_F(SensorSetupPageTest, NoFolderFoundAndNoSensorSaved) {
  open();
  tap(QStringLiteral("setup-kind-folderDevice"));
  EXPECT_TRUE(shown(QStringLiteral("setup-no-folders")));
  shoot(QStringLiteral("folder_none"), [](bool fa) {
    return both(fa, QStringLiteral("No likely folders found — use Browse to pick it yourself."),
                QStringLiteral("پوشهٔ محتملی پیدا نشد — با «مرور» خودتان مشخص کنید."));
  });
  tap(QStringLiteral("setup-back"));
  tap(QStringLiteral("setup-kind-usbSensor"));
  tap(QStringLiteral("setup-brand-notListed"));
  tap(QStringLiteral("setup-continue-anyway"));
  // Skipping the test finishes the wizard without a source, so the saved source stays empty and
  // the last step has its own wording.
  tap(QStringLiteral("setup-skip-test"));
  ASSERT_EQ(s().step, Step::done);
  EXPECT_EQ(s().savedSource, std::nullopt);
  shoot(QStringLiteral("done_nothing_saved"),
        [](bool fa) { return both(fa, QStringLiteral("No sensor saved"), QStringLiteral("سنسوری ذخیره نشد")); });
}

// Escape, the page's Back and the router's pop on each step.
TEST_F(SensorSetupPageTest, EscapeBackAndPopGoBackAStepAndLeaveFromTheEnds) {
  // A middle step and the calls that lead to it. The holder is driven directly because the page
  // lives in the router and tap() looks only in page_.
  struct Case {
    Step from;
    std::function<void(SensorSetupPageTest&)> reach;
  };
  // Makes the action for steps that are one choice away from the start. The kind is captured by
  // value, since the action runs later in the loop.
  const auto kind = [](SetupConnectionKind k) {
    return [k](SensorSetupPageTest& t) { runTask(t.holder_->chooseKind(k), safetyNet(20s)); };
  };
  const Case cases[] = {
      {Step::chooseBrand, kind(SetupConnectionKind::usbSensor)},
      {Step::installDriver,
       [](SensorSetupPageTest& t) {
         runTask(t.holder_->chooseKind(SetupConnectionKind::usbSensor));
         // An empty brand is the "not listed" choice, which leads to the driver step just as a
         // named brand does.
         runTask(t.holder_->chooseBrand(std::nullopt));
       }},
      {Step::testCapture,
       [](SensorSetupPageTest& t) {
         runTask(t.holder_->chooseKind(SetupConnectionKind::usbSensor));
         runTask(t.holder_->chooseBrand(std::nullopt));
         t.holder_->continueToTest();
       }},
      {Step::configureNetwork, kind(SetupConnectionKind::networkUnit)},
      {Step::configureFolder, kind(SetupConnectionKind::folderDevice)},
  };
  enum class How { escape, backButton, pop };
  // Runs three ways of going back over five steps, 15 rounds, each with a new router, page and
  // holder.
  for (const How how : {How::escape, How::backButton, How::pop})
    for (const Case& c : cases) {
      // The tens name the step and the last digit the way back: a step of value 3 left by pop is
      // traced as 32.
      SCOPED_TRACE(int(c.from) * 10 + int(how));
      SensorSetupPage* page = openInRouter();
      ASSERT_TRUE(page);
      c.reach(*this);
      settleEvents();
      ASSERT_EQ(s().step, c.from);
      switch (how) {
        case How::escape: QTest::keyClick(page, Qt::Key_Escape); break;
        case How::backButton: QTest::mouseClick(page->backButton(), Qt::LeftButton); break;
        // The pop must be taken by the page and turned into one step back, although the router has
        // a page below to return to.
        case How::pop: router_->pop(); break;
      }
      settleEvents();
      // The expected step comes from the wizard's own rule, which must have an answer for each
      // step listed here; for the network step it is the choice of kind.
      EXPECT_EQ(s().step, *previousSetupStep(c.from));
      EXPECT_EQ(view_->currentWidget(), page) << "a middle step does not leave";
      view_.reset();
      router_.reset();
      // The old holder must be gone before the next round, because openInRouter() overwrites the
      // pointer and the unfinished close could no longer be followed.
      ASSERT_TRUE(waitUntil([&] { return !holder_; }, safetyNet(20s)));
    }
  // From the first step each of them leaves, back to the page below.
  for (const How how : {How::escape, How::backButton, How::pop}) {
    SensorSetupPage* page = openInRouter();
    ASSERT_TRUE(page);
    switch (how) {
      case How::escape: QTest::keyClick(page, Qt::Key_Escape); break;
      case How::backButton: QTest::mouseClick(page->backButton(), Qt::LeftButton); break;
      case How::pop: router_->pop(); break;
    }
    ASSERT_TRUE(waitUntil([&] { return router_->location() == u"/home"; })) << int(how);
    view_.reset();
    router_.reset();
    ASSERT_TRUE(waitUntil([&] { return !holder_; }, safetyNet(20s)));
  }
}

// Unlike a pop, going to another address must not be turned into a step back: the page leaves at
// once and takes a running receiver with it.
TEST_F(SensorSetupPageTest, GoingElsewhereFromAMiddleStepEndsTheWizard) {
  SensorSetupPage* page = openInRouter();
  ASSERT_TRUE(page);
  runTask(holder_->chooseKind(SetupConnectionKind::networkUnit), safetyNet(20s));
  ASSERT_TRUE(s().dicomListening);
  // The folder's path is read while the holder still exists, as there is nothing left to ask after
  // the wizard has closed.
  const QString folder = holder_->dicomTestFolder().value_or(QString());
  router_->go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return router_->location() == u"/home"; }));
  // The folder is checked only after the holder has gone, because its removal is part of a close
  // that goes on after the location has changed.
  ASSERT_TRUE(waitUntil([&] { return !holder_; }, safetyNet(20s))) << "closed, then gone";
  EXPECT_FALSE(QDir(folder).exists()) << "the test receiver's folder went with the wizard";
}

}  // namespace
}  // namespace qiv::test
