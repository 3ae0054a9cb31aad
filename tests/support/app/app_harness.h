#pragma once

#include "support/app/device_secrets.h"
#include "support/backend/local_backend.h"

#include "local_backend/demo_clinic.h"
#include "presentation/features/shell/splash_screen.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace qiv {
class NoticeCard;
class AppLaunch;
class AppRoot;
class Router;
class ServiceRegistry;
class ShellFrame;
}  // namespace qiv

namespace qiv::test {

// Nothing an app started in `registry` is still under way: the store has no
// unit queued, running or waiting to hand back its result, no request is out
// to the backend and no work runs on the thread pool.
bool appWorkBack(ServiceRegistry& registry);
// Runs the event loop until appWorkBack holds (or the limit passes), for a
// test about to destroy an app's services: a flow still waiting on its store
// or on a request then would resume in a later test of the process, over the
// freed services (the app itself ends with its process).
bool waitForAppWorkBack(ServiceRegistry& registry, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The app started whole, as main() starts it (AppLaunch: the window with the
// splash, crash reporting, the start-up road with the composition root, the
// route table and guard, the session services, then the app's view), on one
// device of its own: a temporary HOME (the real encrypted store, the
// preferences QSettings keeps there, the app log), a Secret Service in memory
// that survives restarts, and the local backend on 127.0.0.1 seeded with the
// demo clinic. The app is driven with events; waits end on what the app
// shows, never on a clock.
//
//   AppHarness app;
//   ASSERT_TRUE(app.start());
//   ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
//   app.click(app.frame()->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/patients")));
//   EXPECT_TRUE(app.pageAs<PatientListPage>());
//   app.restart();            // the same HOME, secrets and backend
//   app.stopBackend();        // the same port comes back with startBackend()
//
// One harness at a time per process: the app uses the process-wide registry
// (sl()), the HOME variable and the application's names, which the harness
// restores when it ends.
class AppHarness {
 public:
  explicit AppHarness(bool seedDemoClinic = true);
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // ---- the device ----
  QString home() const { return home_.path(); }
  DeviceSecrets& secrets() { return secrets_; }

  // ---- the backend ----
  BackendStandIn& backend() { return *backend_; }
  void stopBackend();
  // On the port the app knows.
  bool startBackend();
  // A sign-in of the demo clinic by role: "owner", "dentist", "assistant"
  // (sees only the dentist's patients), "receptionist".
  const local_backend::DemoUser& demoUser(const QString& role) const;
  QString demoClinicId() const { return demoClinicId_; }

  // ---- the app ----
  // Registrations that replace the app's own at the next start (a test's
  // notification service, say). Without them the desktop notifications of the
  // app stay off the desktop the tests run on.
  std::function<void(ServiceRegistry&)> overrides;
  // A deployment setting of the app's environment file, from the next start
  // ("QIV_UPDATE_MANIFEST_URL", ...); the backend's two values are there already.
  void addEnvironment(const QString& key, const QString& value);
  // The opening splash over the app's pages, from the next start: none by
  // default, so that a test drives the pages at once instead of waiting out
  // the hold and the fade; a test of the splash itself gives the app's own.
  SplashHold splash{.minimumMs = 0, .fadeMs = 0};

  // A new run of the app over the device; true once the app's view is shown
  // and its first route landed, false when the road failed (the start-up
  // error screen is shown) or nothing came.
  bool start();
  // The app ends as a closed window ends it: the database closes, every
  // service goes, the process-wide session forgets what it held in memory.
  void quit();
  bool restart() {
    quit();
    return start();
  }
  bool running() const { return launch_ != nullptr; }

  AppLaunch& launch() { return *launch_; }
  ServiceRegistry& registry();
  AppRoot* root() const;
  Router& router() const;
  ShellFrame* frame() const;
  // The routed page on top; null before the first route landed.
  QWidget* page() const;
  template <typename Page>
  Page* pageAs() const {
    return qobject_cast<Page*>(page());
  }
  QString location() const;
  // The router landed and no navigation is under way.
  bool settled() const;
  bool waitSettled();
  // Settled, and nothing the app started is still under way: the store has
  // no unit queued, running or waiting to hand back its result, no request
  // is out to the backend and no work runs on the thread pool.
  bool idle() const;
  // Runs what is queued (and what that queues in turn, and the deletion of
  // what closed) until the app is idle: whatever a click set off through the
  // event loop, the store, the backend or the thread pool has then ended, so
  // what has not happened will not. A wait that rides on a timer of its own
  // is not covered.
  bool waitIdle(int limitMs = 20000);
  // Waits for a settled route whose path starts with `prefix`.
  bool waitForRoute(const QString& prefix);
  // Waits until the opening splash is gone, so that the pages are what a
  // screenshot shows.
  bool waitForSplashDone();
  // The session services run for the demo clinic.
  bool waitForSession();
  // The staff exit code in force on this device, as the clinic's settings
  // would bring it, once those settings reached the device: set before them,
  // it went when they came. False when they did not come.
  bool setExitCode(const QString& code);

  // Goes to `location` through the router, as a link does; true once settled.
  bool go(const QString& location);
  // A left click on the widget (a button: its centre); true once the router
  // settled after it.
  bool click(QWidget* widget);
  // Types `text` key by key into the field, which takes the focus first.
  void type(QLineEdit* field, const QString& text);
  // Through the command palette: types the first of `titles`, presses the
  // offered row whose first line reads one of them (the app may speak the
  // clinic's language) and waits for the route `route`. A miss reports the
  // rows that were offered.
  bool openFromPalette(const QStringList& titles, const QString& route);
  // The same press of a row, without waiting for where it leads.
  bool pressInPalette(const QStringList& titles);

  // From the welcome or sign-in page: the demo user's username and password
  // typed on the sign-in page, Enter; true once the session services run and
  // the member stands on a page of the app (not a public route).
  bool signIn(const QString& role);
  // The same with any member's username and password (one the test added).
  bool signInWith(const QString& username, const QString& password);

  // The app in a language and a look through its own switches (as the
  // settings do), once the theme's blend into the new look has ended.
  void setLook(bool persian, bool dark);
  // The app's window in English and Persian, light and dark, saved under the
  // build's shots/<folder> as <name>_en.png, _fa.png, _en_dark.png and
  // _fa_dark.png; the app is left in light English. A width resizes the
  // window first.
  void shootEveryLook(const QString& folder, const QString& name, int width = 0, int height = 860);

  // The app log's lines that contain `text`.
  static QStringList logLines(const QString& text);

  // Waits while the event loop runs; true when `condition` came true.
  static bool waitUntil(const std::function<bool()>& condition, int limitMs = 20000);
  // Waits for a dialog of that type shown over the app's window; the last
  // one made when there are several, null when none came.
  template <typename Dialog>
  Dialog* shownDialog() const {
    Dialog* found = nullptr;
    waitUntil([&] {
      for (Dialog* d : appWindow()->template findChildren<Dialog*>())
        if (d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }
  QWidget* appWindow() const;
  // Waits for a visible widget of that type and object name under `in`; the
  // last one found when there are several, null when none came.
  template <typename W = QWidget>
  static W* shownUnder(QWidget* in, const QString& name) {
    W* found = nullptr;
    waitUntil([&] {
      for (W* w : in->template findChildren<W*>(name))
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }

  // The notice on show: the window's snack bar's, else the one over every window.
  static NoticeCard* currentNotice(QWidget* window);
  // Waits for the notice whose message `matches` (or reads `text`), closing
  // the ones shown before it; a miss names the notices it closed.
  static bool sawNotice(QWidget* window, const std::function<bool(const QString&)>& matches);
  static bool sawNotice(QWidget* window, const QString& text);

 private:
  void enterHome();
  void leaveHome();

  QTemporaryDir home_;
  QTemporaryDir backendData_;
  DeviceSecrets secrets_;
  std::unique_ptr<BackendStandIn> backend_;
  quint16 port_ = 0;
  QList<local_backend::DemoUser> demoUsers_;
  QString demoClinicId_;
  std::unique_ptr<AppLaunch> launch_;

  struct Saved {
    std::optional<QByteArray> value;
  };
  QHash<QByteArray, Saved> savedEnv_;
  QString savedOrganization_, savedName_, savedDisplayName_, savedVersion_;
  bool savedQuitOnClose_ = true;
};

}  // namespace qiv::test
