#include "app/startup/app_main.h"

#include "app/startup/app_launch.h"
#include "backend/app_tls.h"
#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "core/utils/end_left_flows.h"
#include "core/utils/process_allocator.h"

#include <QApplication>
#include <cstdlib>
#include <exception>

namespace qiv {
namespace {

// An exception that escapes an event handler or a slot is logged and the
// event counts as unhandled; the process goes on.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      AppLogger::error(QStringLiteral("Zone"), QStringLiteral("Uncaught zone error"), &e);
    } catch (...) {
      AppLogger::error(QStringLiteral("Zone"), QStringLiteral("Uncaught zone error"));
    }
    return false;
  }
};

// Qt's own warnings and errors go to the app log, never to a console.
void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const QString tag = QStringLiteral("Qt");
  switch (type) {
    case QtWarningMsg: AppLogger::warning(tag, message); break;
    case QtCriticalMsg:
    case QtFatalMsg: AppLogger::error(tag, message); break;
    default: break;
  }
}

[[noreturn]] void logAndTerminate() {
  AppLogger::error(QStringLiteral("Platform"), QStringLiteral("Uncaught platform error"));
  std::abort();
}

}  // namespace

int runAppMain(int argc, char** argv, const std::function<void(AppLaunch&)>& started) {
  setProcessAllocator();
  GuardedApplication app(argc, argv);
  // Opens the log too: its folder follows the organization and the name.
  applyAppIdentity();
  qInstallMessageHandler(logQtMessage);
  installAppTls();
  std::set_terminate(logAndTerminate);
  AppLogger::lifecycle(QStringLiteral("App starting..."));

  AppLaunch launch(sl());
  launch.start();
  if (started) started(launch);

  const int status = QApplication::exec();
  launch.closeDatabaseBeforeExit();
  // Closing ends the session's services; flows that waited on them (a first
  // pull that never came) resume in the turns after, which exec() no longer
  // runs.
  endLeftFlows();
  return status;
}

}  // namespace qiv
