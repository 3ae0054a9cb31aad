// The sensor setup wizard through the app's own wiring: opened from the
// command palette in Persian, a real DICOM sender proves the network path
// and the listener is switched on; then the folder path over a folder that
// a picture lands in; the settings card and the setup checklist lead to the
// same page.
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/text_helpers.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/settings/radiology_prefs.h"
#include "domain/update/update_service.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "presentation/features/radiology/setup/sensor_setup_page.h"
#include "presentation/features/settings/settings_link_card.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/later_listener_port.h"
#include "support/test_paths.h"
#include "support/test_time.h"
#include "support/twain_fake_worker.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

template <typename W>
W* setupWidget(QWidget* page, const QString& name) {
  W* found = nullptr;
  AppHarness::waitUntil([&] {
    for (W* w : page->findChildren<W*>(name))
      if (w->isVisibleTo(page)) found = w;
    return found != nullptr;
  });
  return found;
}

TEST(WholeAppSensorSetup, ANetworkUnitAndAFolderDeviceAreSetUpFromThePaletteInPersian) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty())
    GTEST_SKIP() << "DCMTK's storescu is not installed";
  QTemporaryDir exportFolder;
  AppHarness app;
  app.overrides = [&exportFolder](ServiceRegistry& registry) {
    auto picker = std::make_unique<SetupFolderPicker>();
    picker->pick = [&exportFolder](QWidget*) -> std::optional<QString> { return exportFolder.path(); };
    registry.registerSingleton<SetupFolderPicker>(std::move(picker));
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::Persian, QLocale::Iran)));
  RadiologyPrefs& prefs = app.registry().get<RadiologyPrefs>();
  const int port = portForALaterListener();
  ASSERT_TRUE(prefs.setDicomPort(port));
  ASSERT_FALSE(prefs.dicomListenerEnabled());

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Set up an imaging device"),
                                   QStringLiteral("راه‌اندازی دستگاه تصویربرداری")},
                                  QStringLiteral("/radiology-setup")));
  auto* page = app.pageAs<SensorSetupPage>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("چه دستگاهی وصل می‌کنید؟")));

  // The network path: the unit is told this computer's AE title and port.
  QTest::mouseClick(setupWidget<AppCard>(page, QStringLiteral("setup-kind-networkUnit")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().dicomListening; }))
      << "port busy: " << page->state().dicomPortBusy;
  EXPECT_EQ(page->state().dicomPort, port);
  EXPECT_EQ(page->state().dicomAeTitle, u"QIV_SCP");
  const QString testFolder = page->cubit()->dicomTestFolder().value_or(QString());
  ASSERT_TRUE(QDir(testFolder).exists());
  EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("در انتظار نخستین تصویر…")));

  const QDir fixtures(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom")));
  QProcess storescu;
  storescu.setProcessChannelMode(QProcess::MergedChannels);
  storescu.start(QStringLiteral("storescu"),
                 {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), QString::number(port),
                  fixtures.filePath(QStringLiteral("native_u12_hb11.dcm"))});
  ASSERT_TRUE(storescu.waitForFinished(int(safetyNet(60s).count())));
  EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().dicomReceived; }));
  EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("تصویر رسید — اتصال برقرار است!")));
  EXPECT_FALSE(prefs.dicomListenerEnabled()) << "nothing is saved before the confirmation";

  app.click(setupWidget<OrvaneButton>(page, QStringLiteral("setup-keep-receiving")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().step == SensorSetupStep::done; }));
  EXPECT_TRUE(prefs.dicomListenerEnabled());
  EXPECT_FALSE(QDir(testFolder).exists()) << "the received film goes with the test";
  EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("همه‌چیز آماده است!")));
  app.click(setupWidget<OrvaneButton>(page, QStringLiteral("setup-finish")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));

  // The folder path, from the page's own route.
  ASSERT_TRUE(app.go(QStringLiteral("/radiology-setup")));
  page = app.pageAs<SensorSetupPage>();
  ASSERT_TRUE(page);
  QTest::mouseClick(setupWidget<AppCard>(page, QStringLiteral("setup-kind-folderDevice")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->state().scanningFolders; }));
  app.click(setupWidget<OrvaneButton>(page, QStringLiteral("setup-browse")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().chosenFolder == exportFolder.path(); }));
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  ASSERT_TRUE(picture.save(QDir(exportFolder.path()).filePath(QStringLiteral("IMG_0001.jpg")), "JPG"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().folderFileSeen; }, int(safetyNet(30s).count())));
  EXPECT_TRUE(shownTexts(page).contains(
      QStringLiteral("فایل شناسایی شد — واردکردن کار می‌کند!")));
  // The radiology pages will not offer the test file for filing.
  EXPECT_TRUE(app.registry().get<RadiologyIntakeHub>().isSetupTestFile(
      QDir(exportFolder.path()).filePath(QStringLiteral("IMG_0001.jpg")), std::nullopt));
  app.click(setupWidget<OrvaneButton>(page, QStringLiteral("setup-watch-folder")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().step == SensorSetupStep::done; }));
  EXPECT_EQ(prefs.lastWatchedFolder(), exportFolder.path());
  EXPECT_TRUE(prefs.watchFolderEnabled());
  EXPECT_FALSE(page->cubit()->watcher().folder().has_value()) << "the wizard's own watch has ended";
}

TEST(WholeAppSensorSetup, TheSettingsCardAndTheChecklistLeadToTheWizard) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));

  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/schedule")));
  SettingsShell* shell = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->pageView() && shell->pageView()->card(QStringLiteral("imagingSetup"));
  }));
  auto* link = qobject_cast<SettingsLinkCard*>(shell->pageView()->card(QStringLiteral("imagingSetup")));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->route(), u"/radiology-setup");
  ASSERT_TRUE(link->button()->isEnabled()) << "the page is built";
  app.click(link->button());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/radiology-setup")));
  ASSERT_TRUE(app.pageAs<SensorSetupPage>());

  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  SetupChecklistCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    auto* home = app.pageAs<OrvaneHomePage>();
    card = home && home->view() ? qobject_cast<SetupChecklistCard*>(home->view()->checklist()) : nullptr;
    return card && card->shows();
  }));
  card->setExpanded(true);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->row(OnboardingTask::imaging) != nullptr; }));
  QTest::mouseClick(card->row(OnboardingTask::imaging), Qt::LeftButton);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/radiology-setup")));
  ASSERT_TRUE(app.pageAs<SensorSetupPage>());
}

// The driver step's download page is the installation's own setting: the
// environment file names Vatech's page, so its step shows the address beside
// the maker's name and the button opens it; Woodpecker, named nowhere, has no
// button and tells staff to ask their dealer.
TEST(WholeAppSensorSetup, TheDriverPageIsTheOneTheInstallationNames) {
  // The sensor path needs a capture engine: the scripted one, with no source yet.
  if (twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the fake worker was not built";
  FakeWorkerScenario worker(QStringLiteral(R"({"sources":[]})"));
  struct Opener final : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
      opened.append(url);
      return true;
    }
  };
  AppHarness app;
  QFile env(QDir(app.home()).filePath(QStringLiteral("app.env")));
  ASSERT_TRUE(env.open(QIODevice::Append));
  env.write("SENSOR_DRIVER_PAGES=\"Vatech=https://drivers.example/vatech; Handy=http://drivers.example/handy\"\n");
  env.close();
  Opener* opener = nullptr;
  app.overrides = [&opener](ServiceRegistry& registry) {
    auto made = std::make_unique<Opener>();
    opener = made.get();
    registry.registerSingleton<UrlOpener>(std::move(made));
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));

  struct Case {
    const char* brand;
    const char* address;  // none: the installation names no https page for it
  };
  const Case cases[] = {{"Vatech", "https://drivers.example/vatech"}, {"Woodpecker", nullptr}, {"Handy", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brand);
    const QString brand = QString::fromUtf8(c.brand);
    // A fresh wizard for each maker, from the home.
    ASSERT_TRUE(app.go(QStringLiteral("/home")));
    ASSERT_TRUE(app.go(QStringLiteral("/radiology-setup")));
    auto* page = app.pageAs<SensorSetupPage>();
    ASSERT_TRUE(page);
    auto* usb = setupWidget<AppCard>(page, QStringLiteral("setup-kind-usbSensor"));
    ASSERT_TRUE(usb);
    QTest::mouseClick(usb, Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().step == SensorSetupStep::chooseBrand; }))
        << int(page->state().step);
    auto* maker = setupWidget<AppCard>(page, QStringLiteral("setup-brand:") + brand);
    ASSERT_TRUE(maker);
    QTest::mouseClick(maker, Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().step == SensorSetupStep::installDriver; }));
    const auto shownNamed = [&](const QString& name) -> QWidget* {
      for (QWidget* w : page->findChildren<QWidget*>(name))
        if (w->isVisibleTo(page)) return w;
      return nullptr;
    };
    if (c.address) {
      const QString address = QString::fromUtf8(c.address);
      auto* line = qobject_cast<QLabel*>(shownNamed(QStringLiteral("setup-driver-address")));
      ASSERT_TRUE(line);
      EXPECT_EQ(withoutBidiControls(line->text()), brand + QStringLiteral(": ") + address);
      EXPECT_EQ(shownNamed(QStringLiteral("setup-driver-ask-dealer")), nullptr);
      auto* button = qobject_cast<OrvaneButton*>(shownNamed(QStringLiteral("setup-driver-page")));
      ASSERT_TRUE(button);
      app.click(button);
      ASSERT_TRUE(opener);
      EXPECT_EQ(opener->opened, QList<QUrl>{QUrl(address)});
    } else {
      EXPECT_EQ(shownNamed(QStringLiteral("setup-driver-page")), nullptr);
      EXPECT_EQ(shownNamed(QStringLiteral("setup-driver-address")), nullptr);
      auto* ask = qobject_cast<QLabel*>(shownNamed(QStringLiteral("setup-driver-ask-dealer")));
      ASSERT_TRUE(ask);
      EXPECT_EQ(withoutBidiControls(ask->text()),
                QStringLiteral("If the ") + brand +
                    QStringLiteral(" driver is not on the sensor's USB stick, ask your dealer for it."));
    }
  }
  EXPECT_EQ(opener->opened.size(), 1) << "only the page the installation names is opened";
}

}  // namespace
}  // namespace qiv::test
