#pragma once

#include "app/startup/crash_start.h"
#include "app/startup/startup_road.h"
#include "presentation/features/shell/splash_screen.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMainWindow;

namespace qiv {

class AppRoot;
class BootstrapGateView;
class ServiceRegistry;

// The organization Qt files the app's preferences and folders under
// (~/.config/Qiv/qiv_desk.conf, ~/.local/share/Qiv/qiv_desk). Without one,
// QSettings opens the per-user store with an access error.
inline const QString kAppOrganizationName = QStringLiteral("Qiv");
inline const QString kAppName = QStringLiteral("qiv_desk");
inline const QString kAppDisplayName = QStringLiteral("Qiv");

// The application's names, set once at start before anything opens the
// preferences or the app's folders; the folders of an install from before
// the organization was set are moved to the new place, then the app log
// opens and says what was moved.
void applyAppIdentity();
// This build's package information (its version and build number).
AppPackageInfo appPackageInfo();

// The app as a process shows it, the one assembly of main() and of the tests
// that start the app whole: the window with the start-up splash; once the
// splash is drawn, crash reporting and the start-up road; then the app's view
// over the wired services, or the start-up error screen when the road failed.
//
//   AppLaunch launch(sl());
//   launch.start();
//   QApplication::exec();
//
// The start-up log times the first page drawn ("First page drawn: ...").
class AppLaunch : public QObject {
  Q_OBJECT
 public:
  enum class Stage { splash, app, failure };
  // How the wait for the splash's first frame ended.
  enum class SplashWait { pending, drawn, timedOut };

  // `platform` as the start-up road takes it, `splash` as the app's view
  // holds its opening splash; main() passes the defaults.
  explicit AppLaunch(ServiceRegistry& registry, StartupPlatform platform = {}, SplashHold splash = {},
                     QObject* parent = nullptr);
  ~AppLaunch() override;

  // Shows the window and starts the road; returns at once.
  void start();
  // Once the event loop has ended, before Qt's teardown, in order: the window
  // and its pages go, the imaging intake (the DICOM receiver, the folder
  // watcher) stops, then the database closes (the exit observer gives up
  // after 3 seconds), so that nothing is left to post an event once Qt goes.
  void closeDatabaseBeforeExit();

  QMainWindow* window() const { return window_.get(); }
  BootstrapGateView* gate() const;
  // The app's root view once the road finished; null before and after a failure.
  AppRoot* app() const;
  Stage stage() const { return stage_; }
  SplashWait splashWait() const { return splashWait_; }
  // The classes of the widget whose paint ended the wait for the splash and
  // of its parents up to the gate; empty when none did.
  const QStringList& splashFrameOf() const { return splashFrameOf_; }

  static constexpr int kFirstFrameLimitMs = 3000;

 Q_SIGNALS:
  // The road finished: the app's view is in the window.
  void appShown();
  // The road failed: the start-up error screen is in the window.
  void startFailed();
  // The first routed page was drawn, at `location`.
  void firstPageDrawn(const QString& location);

 private:
  QCoro::Task<> run();
  void watchFirstPage();

  ServiceRegistry& registry_;
  StartupPlatform platform_;
  SplashHold splash_;
  std::unique_ptr<QMainWindow> window_;
  QPointer<BootstrapGateView> gate_;
  QPointer<AppRoot> app_;
  QStringList splashFrameOf_;
  Stage stage_ = Stage::splash;
  SplashWait splashWait_ = SplashWait::pending;
  QElapsedTimer sinceStart_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qiv
