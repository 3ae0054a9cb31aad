// The app program as a clinic's machine starts it (the same entry, the same
// libraries), with a user who closes its window once an imaging device's push
// waits in the intake: run_script_test.sh starts it through the run command.
//   --close-after-push <email> <password>  switches this device's DICOM
//       receiver on (any free port), signs in as the login page does, prints
//       "DICOM receiver listening on port <n>" once the receiver listens,
//       and closes the window once a pushed object waits; after the
//       application has gone, prints "Window closed; the app ended <ms> ms
//       later".
// Without the option it is the app itself.
#include "app/startup/app_launch.h"
#include "app/startup/app_main.h"
#include "core/di/service_registry.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

using namespace qiv;

QElapsedTimer sinceClose;

void say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

// Watches the intake from the sign-in on: the receiver's port once it
// listens, then the first object that waits, which closes the window.
void closeOncePushed(AppLaunch& launch) {
  auto* watch = new QTimer(&launch);
  auto portSaid = std::make_shared<bool>(false);
  QObject::connect(watch, &QTimer::timeout, &launch, [&launch, watch, portSaid] {
    if (!sl().isRegistered<RadiologyIntakeHub>()) return;
    RadiologyIntakeHub& hub = sl().get<RadiologyIntakeHub>();
    if (!*portSaid && hub.sharedDicom() && hub.sharedDicom()->boundPort()) {
      *portSaid = true;
      say(QStringLiteral("DICOM receiver listening on port %1").arg(*hub.sharedDicom()->boundPort()));
    }
    if (!*portSaid || hub.unfiled().isEmpty()) return;
    watch->stop();
    say(QStringLiteral("Pushed object waiting; closing the window"));
    sinceClose.start();
    launch.window()->close();
  });
  watch->start(50);
}

}  // namespace

int main(int argc, char** argv) {
  QString email, password;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--close-after-push") && i + 2 < argc) {
      email = QString::fromUtf8(argv[++i]);
      password = QString::fromUtf8(argv[++i]);
    }
  }
  const int status = runAppMain(argc, argv, [&](AppLaunch& launch) {
    if (email.isEmpty()) return;
    QObject::connect(&launch, &AppLaunch::firstPageDrawn, &launch, [&launch, email, password] {
      static bool signedIn = false;
      if (signedIn) return;
      signedIn = true;
      RadiologyPrefs& prefs = sl().get<RadiologyPrefs>();
      if (!prefs.setDicomPort(0) || !prefs.setDicomListenerEnabled(true)) {
        say(QStringLiteral("The receiver could not be switched on"));
        QCoreApplication::exit(2);
        return;
      }
      closeOncePushed(launch);
      sl().get<AuthBloc>().login(email, password);
    });
  });
  if (sinceClose.isValid()) say(QStringLiteral("Window closed; the app ended %1 ms later").arg(sinceClose.elapsed()));
  return status;
}
