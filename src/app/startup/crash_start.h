#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace qiv {

class CrashReporter;
class HttpTransport;
class Preferences;

// What the program knows of itself; an empty version means the package
// information could not be read.
struct AppPackageInfo {
  QString version;
  QString buildNumber;
};

// The release ("qiv@<version>+<build>", or "qiv" without package
// information) and dist (the build number) of crash reports.
QString crashRelease(const AppPackageInfo& info);
QString crashDist(const AppPackageInfo& info);

// Starts crash reporting from the settings an earlier start cached: the
// envelope client over `transport`, the clinic tag from the session, this
// app's crash facts, and the app log's two hooks. Never fails: a failure is
// logged as a warning and the start goes on. `prefs` and `transport` must
// outlive the reporter's use of them (the process, in the app).
QCoro::Task<> startCrashReporting(CrashReporter& reporter, Preferences& prefs, HttpTransport& transport,
                                  const AppPackageInfo& info);

}  // namespace qiv
