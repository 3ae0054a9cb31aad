#include "app/startup/app_launch.h"

#include "app/session/imaging_intake.h"
#include "app/startup/app_view.h"
#include "app/startup/crash_start.h"
#include "app/startup/earlier_install.h"
#include "backend/http_transport.h"
#include "core/di/service_registry.h"
#include "core/monitoring/crash_reporter.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/detached_task.h"
#include "data/local/encrypted_database.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/bootstrap_gate_view.h"
#include "uikit/router/router.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <exception>
#include <memory>
#include <utility>

namespace qiv {
namespace {

const QString kStartup = QStringLiteral("Startup");
// What a window manager adds around a window: its title bar and borders.
constexpr int kFrameRoom = 48;

// Crash reporting starts before the road, so that a failing start is
// reported. Its preferences and transport live as long as the reporter: the
// whole process. The preferences are the ones of this start's user folder,
// opened anew at each start: a store opened once would keep reading the
// folder of the first start.
QCoro::Task<> startCrashReporting() {
  static SettingsPreferences* prefs = nullptr;
  static auto* transport = new HttpTransport;
  // The reporter lets go of the earlier store as the new one is handed over, before anything awaits.
  std::unique_ptr<SettingsPreferences> earlier(std::exchange(prefs, new SettingsPreferences));
  co_await qiv::startCrashReporting(CrashReporter::instance(), *prefs, *transport, appPackageInfo());
}

// Holds no reference into the caller's frame: the loop that waits for it may
// end first (the application quitting ends every loop), and the close still
// finishes after it.
QCoro::Task<> closeDatabase(ServiceRegistry* registry, QPointer<QEventLoop> loop, std::shared_ptr<bool> done) {
  co_await stopImagingIntake(*registry);
  if (registry->isRegistered<DatabaseExitObserver>()) co_await registry->get<DatabaseExitObserver>().appExitRequested();
  *done = true;
  if (loop) loop->quit();
}

}  // namespace

AppPackageInfo appPackageInfo() { return {QStringLiteral(QIV_APP_VERSION), QStringLiteral(QIV_BUILD_NUMBER)}; }

void applyAppIdentity() {
  QCoreApplication::setOrganizationName(kAppOrganizationName);
  QCoreApplication::setApplicationName(kAppName);
  QCoreApplication::setApplicationVersion(QStringLiteral(QIV_APP_VERSION));
  QGuiApplication::setApplicationDisplayName(kAppDisplayName);
  // Before the log opens its file in the data folder, which may be the one moved.
  const EarlierInstallMove move = moveEarlierInstall(AppSupportDir::get());
  AppLogger::init();
  for (const QString& line : move.moved) AppLogger::info(kStartup, line);
  for (const QString& line : move.failed) AppLogger::warning(kStartup, line);
}

AppLaunch::AppLaunch(ServiceRegistry& registry, StartupPlatform platform, SplashHold splash, QObject* parent)
    : QObject(parent), registry_(registry), platform_(std::move(platform)), splash_(splash) {
  sinceStart_.start();
}

AppLaunch::~AppLaunch() {
  *alive_ = false;
  // The window owns the gate and the app's view; they go before the services
  // they show.
  window_.reset();
}

BootstrapGateView* AppLaunch::gate() const { return gate_; }

AppRoot* AppLaunch::app() const { return app_; }

void AppLaunch::start() {
  window_ = std::make_unique<QMainWindow>();
  window_->setWindowTitle(kAppDisplayName);
  const QSize preferred(1280, 800);
  window_->resize(preferred);
  gate_ = new BootstrapGateView;
  window_->setCentralWidget(gate_);
  // On a screen whose free area cannot hold that size and the window
  // manager's frame around it, the window would run under the screen's edge
  // (the rail's account line cut off at 1280×800): it takes the free area.
  // Offscreen nothing frames the window.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  const bool framed = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (framed && room.isValid() &&
      (room.width() < preferred.width() + kFrameRoom || room.height() < preferred.height() + kFrameRoom))
    window_->showMaximized();
  else window_->show();
  startDetached(run(), kStartup, QStringLiteral("start-up"));
}

QCoro::Task<> AppLaunch::run() {
  std::shared_ptr<bool> alive = alive_;
  try {
    co_await startCrashReporting();
    if (!*alive || !gate_) co_return;
    // The splash is what is drawn: it covers the gate, which never paints
    // itself.
    const QPointer<QWidget> drawn = co_await firstFrameOf(gate_.data(), std::chrono::milliseconds(kFirstFrameLimitMs));
    if (!*alive) co_return;
    for (QWidget* w = drawn; w && w != gate_; w = w->parentWidget())
      splashFrameOf_.append(QString::fromLatin1(w->metaObject()->className()));
    splashWait_ = drawn ? SplashWait::drawn : SplashWait::timedOut;
    if (!drawn) AppLogger::warning(kStartup, QStringLiteral("No frame of the splash drawn; starting anyway"));
    // Start-up is timed from the log, as the first page drawn is.
    else AppLogger::lifecycle(QStringLiteral("Splash drawn, %1 ms after start").arg(sinceStart_.elapsed()));
    co_await bootstrapApp(registry_, platform_);
    if (!*alive) co_return;
    AppRoot* app = static_cast<AppRoot*>(buildAppView(registry_, splash_));
    if (!gate_) {
      delete app;
      co_return;
    }
    app_ = app;
    watchFirstPage();
    gate_->showApp(app);
    stage_ = Stage::app;
    Q_EMIT appShown();
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    AppLogger::error(kStartup, QStringLiteral("Fatal error during startup"), &e);
    if (gate_) gate_->showFailure(std::current_exception());
    stage_ = Stage::failure;
    Q_EMIT startFailed();
  } catch (...) {
    if (!*alive) co_return;
    AppLogger::error(kStartup, QStringLiteral("Fatal error during startup"));
    if (gate_) gate_->showFailure(std::current_exception());
    stage_ = Stage::failure;
    Q_EMIT startFailed();
  }
}

void AppLaunch::closeDatabaseBeforeExit() {
  // The pages go first: a page's close may still hand its arrivals on.
  if (window_) {
    *alive_ = false;
    window_.reset();
  }
  QEventLoop loop;
  const auto done = std::make_shared<bool>(false);
  auto task = closeDatabase(&registry_, &loop, done);
  if (!*done) loop.exec();
}

// One line when the first routed page is drawn, so that start-up can be
// timed from the log.
void AppLaunch::watchFirstPage() {
  auto* watch = new FirstFrameWatch([app = app_]() -> QWidget* { return app ? app->currentPage() : nullptr; }, this);
  connect(watch, &FirstFrameWatch::frameShown, this, [this, watch] {
    watch->deleteLater();
    const QString location = app_ ? QUrl(app_->router().location()).path() : QString();
    AppLogger::lifecycle(
        QStringLiteral("First page drawn: %1, %2 ms after start").arg(location).arg(sinceStart_.elapsed()));
    Q_EMIT firstPageDrawn(location);
  });
}

}  // namespace qiv
