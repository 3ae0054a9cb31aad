// A cold start of the app as a clinic's machine starts it: the release
// program in a process of its own with a fresh home folder, drawn offscreen,
// its backend the local backend on 127.0.0.1 and its database key in a
// keyring of its own on a private session bus (what scripts/run.sh gives a
// machine without one). Each round ends once the first routed page is drawn.
// - process start to the splash's first frame: the timestamp of the app's
//   "Splash drawn" line against the start of the process. Goal: under 0.3 s. The baseline,
//   interleaved: a bare program of the same toolkit that shows one window and
//   reports its first frame (cold_start_floor), what any start costs here.
// - the first page (the welcome page on a fresh home) drawn after the
//   splash's hold: the timestamps of the log's "First page drawn" and
//   "Splash hold over" lines (the 0.9 s hold runs from the gate's insertion
//   over the built app, after the start-up road). Goal: within 0.3 s of the
//   end of the hold.
// - signed in over a store of 50,000 patients, to the patient list drawn
//   (below).
#include "bench_goal.h"
#include "support/test_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <optional>
#include <stdexcept>

#include "bench_patients.h"
#include "bench_standin.h"
#include "local_backend/backend_standin.h"

#include <cstdio>

namespace qiv::bench {
namespace {

constexpr int kRounds = 5;
constexpr double kSplashHoldSeconds = 0.9;  // SplashGate::kDefaultMinimumMs

// Waits for `ready` to hold, checking every few milliseconds (a start is
// timed by what its output shows, so the wait is short and close).
bool waitFor(const std::function<bool()>& ready, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!ready()) {
    if (waited.elapsed() > limitMs) return false;
    QThread::msleep(2);
  }
  return true;
}

QByteArray runOnce(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(test::safetyNetMs(10000))) p.kill();
  return p.readAllStandardOutput();
}

// A session bus and a keyring of this run's own, as scripts/run.sh makes
// them for a machine without a Secret Service.
class PrivateKeyring {
 public:
  explicit PrivateKeyring(const QString& folder) {
    try {
      start(folder);
    } catch (...) {
      stop();
      throw;
    }
  }
  ~PrivateKeyring() { stop(); }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;
  const QString& address() const { return address_; }

 private:
  void start(const QString& folder) {
    const QStringList bus =
        QString::fromUtf8(runOnce(QStringLiteral("dbus-daemon"),
                                  {QStringLiteral("--session"), QStringLiteral("--fork"),
                                   QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")},
                                  QProcessEnvironment::systemEnvironment()))
            .split(u'\n', Qt::SkipEmptyParts);
    if (bus.size() < 2) throw std::runtime_error("no private session bus");
    address_ = bus[0].trimmed();
    busPid_ = bus[1].trimmed().toLongLong();
    QDir().mkpath(folder + QStringLiteral("/data"));
    QDir().mkpath(folder + QStringLiteral("/run"));
    QFile::setPermissions(folder + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
    keyring_.setProcessEnvironment(env);
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                            QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(test::safetyNetMs(10000))) throw std::runtime_error("the keyring did not start");
    // A password of this run's own unlocks the keyring it creates.
    keyring_.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n');
    keyring_.waitForBytesWritten(5000);
    keyring_.closeWriteChannel();
    const auto onBus = [env] {
      return runOnce(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                      QStringLiteral("string:org.freedesktop.secrets")},
                     env)
          .contains("boolean true");
    };
    if (!waitFor(onBus, 20000))
      throw std::runtime_error("the keyring never reached the bus: " + keyring_.readAll().toStdString());
  }
  void stop() {
    if (keyring_.state() != QProcess::NotRunning) {
      keyring_.terminate();
      if (!keyring_.waitForFinished(test::safetyNetMs(5000))) keyring_.kill();
    }
    // The bus forked away from its starter: ended by its own id.
    if (busPid_ > 0) QProcess::execute(QStringLiteral("kill"), {QString::number(busPid_)});
    busPid_ = 0;
  }

  QString address_;
  qint64 busPid_ = 0;
  QProcess keyring_;
};

struct AppStart {
  double toSplash = 0;      // seconds from process start to the splash's first frame, by the log's timestamps
  double splashToPage = 0;  // seconds from the splash's first frame to the first page's
  double toPage = 0;        // seconds from process start to the first page's frame
  double holdToPage = 0;    // seconds from the end of the splash's hold to the first page's frame
  QString firstPage;
  QString log;  // what this start wrote to the app's log
};

// The instant a log line was written: its leading timestamp, on the device's clock.
std::optional<QDateTime> stampOf(const QString& line) {
  const QDateTime at = QDateTime::fromString(line.section(u' ', 0, 0), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at;
}

// The app's log under `home`: its folder follows the app's names.
std::optional<QString> appLogUnder(const QString& home) {
  std::optional<QString> found;
  const std::function<void(const QString&)> walk = [&](const QString& dir) {
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
      if (found) return;
      else if (f.isDir()) walk(f.filePath());
      else if (f.fileName() == u"app.log" && f.dir().dirName() == u"qiv_logs") found = f.filePath();
  };
  walk(home);
  return found;
}

// A home folder of the app's own: a clinic machine's user, started by the
// benchmark again and again.
struct AppHome {
  QString path;
  QString envFile;
  QString busAddress;
};

// Starts `program` over `home` and reads what it adds to the app's log until
// `until` shows there (or the process ends). With `waitForExit` the app
// quits by itself; otherwise it is ended once the line is seen.
AppStart startApp(const AppHome& home, const QString& program, const QStringList& args, const QRegularExpression& until,
                  bool waitForExit, int limitMs = 60000) {
  QProcessEnvironment env;
  for (const QString& name : {QStringLiteral("PATH"), QStringLiteral("LANG")})
    if (qEnvironmentVariableIsSet(name.toLatin1())) env.insert(name, qEnvironmentVariable(name.toLatin1()));
  env.insert(QStringLiteral("HOME"), home.path);
  const QString run = QDir(home.path).filePath(QStringLiteral("run"));
  QDir().mkpath(run);
  QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QIV_ENV_FILE"), home.envFile);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), home.busAddress);
  // Only what this start writes: the log of an earlier start stays above it.
  std::optional<QString> log = appLogUnder(home.path);
  const qint64 from = log ? QFileInfo(*log).size() : 0;
  const auto logText = [&]() -> QString {
    if (!log) log = appLogUnder(home.path);
    if (!log) return {};
    QFile file(*log);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) return {};
    return QString::fromUtf8(file.readAll());
  };
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::MergedChannels);
  static const QRegularExpression page(QStringLiteral("^.*First page drawn: ([^,]*),.*$"),
                                       QRegularExpression::MultilineOption);
  static const QRegularExpression splash(QStringLiteral("^.*Splash drawn,.*$"), QRegularExpression::MultilineOption);
  static const QRegularExpression holdOver(QStringLiteral("^.*Splash hold over$"), QRegularExpression::MultilineOption);
  const QDateTime started = QDateTime::currentDateTime();
  app.start(program, args);
  QString text;
  const bool seen = waitFor(
      [&] {
        text = logText();
        return until.match(text).hasMatch() || app.state() == QProcess::NotRunning;
      },
      limitMs);
  if (!waitForExit || !seen) app.terminate();
  if (!app.waitForFinished(test::safetyNetMs(20000))) app.kill();
  text = logText();
  const auto s = splash.match(text), p = page.match(text), h = holdOver.match(text);
  const auto splashAt = s.hasMatch() ? stampOf(s.captured(0)) : std::nullopt;
  const auto pageAt = p.hasMatch() ? stampOf(p.captured(0)) : std::nullopt;
  const auto holdOverAt = h.hasMatch() ? stampOf(h.captured(0)) : std::nullopt;
  if (!seen || !until.match(text).hasMatch() || !splashAt || !pageAt || !holdOverAt)
    throw std::runtime_error("the app did not get as far as asked: " + text.toStdString() +
                             app.readAll().toStdString());
  AppStart out;
  out.toSplash = started.msecsTo(*splashAt) / 1000.0;
  out.splashToPage = splashAt->msecsTo(*pageAt) / 1000.0;
  out.toPage = started.msecsTo(*pageAt) / 1000.0;
  out.holdToPage = holdOverAt->msecsTo(*pageAt) / 1000.0;
  out.firstPage = p.captured(1);
  out.log = text;
  return out;
}

AppStart startFresh(const QString& envFile, const QString& busAddress) {
  QTemporaryDir home;
  static const QRegularExpression page(QStringLiteral("^.*First page drawn: "), QRegularExpression::MultilineOption);
  return startApp({home.path(), envFile, busAddress}, QStringLiteral(QIV_APP_PROGRAM), {}, page, false);
}

// The floor: a bare program of the toolkit to its first frame, timed the same way.
double startFloor() {
  QProcess floor;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  floor.setProcessEnvironment(env);
  QElapsedTimer since;
  since.start();
  floor.start(QStringLiteral(QIV_COLD_START_FLOOR), {});
  QByteArray out;
  waitFor(
      [&] {
        floor.waitForReadyRead(test::safetyNetMs(1));
        out += floor.readAllStandardOutput();
        return out.contains("drawn") || floor.state() == QProcess::NotRunning;
      },
      60000);
  const double seconds = since.elapsed() / 1000.0;
  if (!out.contains("drawn")) qFatal("the floor program drew nothing");
  floor.waitForFinished(test::safetyNetMs(10000));
  return seconds;
}

// The backend's two values, as the app reads them from its environment file.
void writeEnvFile(const QString& path, const BackendConfig& config) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the environment file");
  f.write("SUPABASE_URL_IR=" + config.baseUrl.toString().toUtf8() +
          "\nSUPABASE_ANON_KEY_IR=" + config.anonKey.toUtf8() + "\n");
}

void coldStart() {
  QTemporaryDir work;
  PrivateKeyring keyring(work.filePath(QStringLiteral("keyring")));
  StandInProcess backend(work.filePath(QStringLiteral("backend")));
  const BackendConfig config = backend.config();
  const QString envFile = work.filePath(QStringLiteral("local.env"));
  writeEnvFile(envFile, config);
  std::vector<AppStart> starts;
  Paired paired;
  try {
    paired = interleave(
        kRounds, [&] { starts.push_back(startFresh(envFile, keyring.address())); }, [&] { startFloor(); });
  } catch (const std::exception& e) {
    report({QStringLiteral("cold start"), QString::fromStdString(e.what()).left(2000), QStringLiteral("-"),
            QStringLiteral("-"), QStringLiteral("the app starts"), false});
    return;
  }
  // The interleave timed whole rounds; the figures are what the log shows of each.
  std::vector<double> toSplash, afterHold;
  for (size_t i = 1; i < starts.size(); ++i) {  // the first start only warmed the caches
    toSplash.push_back(starts[i].toSplash);
    afterHold.push_back(starts[i].holdToPage);
  }
  // For a profile: what the last start wrote, with its timestamps.
  if (qEnvironmentVariableIsSet("QIV_BENCH_SHOW_LOG")) std::printf("%s\n", qPrintable(starts.back().log));
  const Spread splash = spreadOf(toSplash);
  report({QStringLiteral("cold start to the splash's first frame"), millis(splash),
          millis(paired.baseline) + QStringLiteral(" (bare window)"),
          ratioText({splash.min / paired.baseline.median, splash.median / paired.baseline.median,
                     splash.max / paired.baseline.median}),
          QStringLiteral("< 300 ms"), splash.median < 0.3});
  const Spread page = spreadOf(afterHold);
  const auto signedMillis = [](const Spread& s) {
    const auto ms = [](double v) { return QString::number(v * 1000, 'f', 0); };
    return QStringLiteral("%1 ms (%2 to %3)").arg(ms(s.median), ms(s.min), ms(s.max));
  };
  report({QStringLiteral("cold start to the first page (%1) drawn, after the splash's 0.9 s hold")
              .arg(starts.back().firstPage),
          signedMillis(page), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("< 300 ms after the hold"),
          page.median < 0.3});
}
QIV_BENCH_GOAL(coldStart);

}  // namespace
}  // namespace qiv::bench

namespace qiv::bench {
namespace {

constexpr int kPatients = 50000;

// The clinic on the backend, set up, and its owner; and 50,000 patients as
// other devices synced them, written over the years before today: a row
// every half hour up to an hour ago, in `rowsFile` as the backend sends them,
// for the first start to put in its store.
local_backend::BackendStandIn::Account clinicOfPatients(const QString& dataDir, const QString& rowsFile) {
  local_backend::BackendStandIn seed(dataDir);
  const auto owner = seed.seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                     QStringLiteral("owner-pass-1"));
  const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-3600);
  Json rows = Json::array();
  for (int i = 0; i < kPatients; ++i) {
    const Patient p = benchPatientAt(i, {});
    const QString stamp = newest.addSecs(-qint64(i) * 1800).toString(Qt::ISODateWithMs);
    Json row{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
             {"clinic_id", owner.clinicId},
             {"first_name", p.firstName},
             {"last_name", p.lastName},
             {"date_of_birth",
              QDate(1960 + i % 50, 1 + i % 12, 1 + i % 28).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z")},
             {"phone_number", p.phoneNumber.value_or(QString())},
             {"status", "active"},
             {"file_number", p.fileNumber.value_or(QString())},
             {"created_by", owner.userId},
             {"created_at", stamp},
             {"updated_at", stamp},
             {"deleted", false}};
    if (p.email) row["email"] = *p.email;
    rows.push_back(std::move(row));
  }
  QFile out(rowsFile);
  if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(rows.dump())) < 0)
    throw std::runtime_error("cannot write the patient rows");
  return owner;
}

// A signed-in start as a clinic meets it every morning: the app signed in
// once on this home and holds the clinic's 50,000 patients in its encrypted
// store (put there as pulled pages through the repository's own applier,
// not by a first pull, which would take most of an hour); each start restores the session from the keyring, opens
// the store, lands on the home, and the user opens the patient list from the
// rail at once. Timed from process start to the home drawn (the log's
// timestamps), then from the press to the list's rows drawn. The splash
// stays fully shown for its 0.9 s hold from the gate's insertion over the
// built app (the log's "Splash hold over" is its end); the goal is what the
// clinic waits beyond it: from the end of the hold to the home drawn, and the
// press to the list drawn, together at most 250 ms. The baseline,
// interleaved: the bare window's start.
void signedInColdStart() {
  QTemporaryDir work;
  PrivateKeyring keyring(work.filePath(QStringLiteral("keyring")));
  const QString rowsFile = work.filePath(QStringLiteral("patients.json"));
  local_backend::BackendStandIn::Account owner;
  try {
    owner = clinicOfPatients(work.filePath(QStringLiteral("backend")), rowsFile);
  } catch (const std::exception& e) {
    report({QStringLiteral("signed-in cold start"), QString::fromStdString(e.what()), QStringLiteral("-"),
            QStringLiteral("-"), QStringLiteral("the clinic is seeded"), false});
    return;
  }
  StandInProcess backend(work.filePath(QStringLiteral("backend")));
  const AppHome home{work.filePath(QStringLiteral("home")), work.filePath(QStringLiteral("local.env")),
                     keyring.address()};
  writeEnvFile(home.envFile, backend.config());
  QDir().mkpath(home.path);
  static const QRegularExpression seeded(QStringLiteral("^.*Store seeded: .*$"), QRegularExpression::MultilineOption);
  static const QRegularExpression listDrawn(
      QStringLiteral("^.*Patient list drawn: (\\d+) patients, (\\d+) rows, (\\d+) ms after the press$"),
      QRegularExpression::MultilineOption);
  const QString program = QStringLiteral(QIV_COLD_START_APP);
  std::vector<AppStart> starts;
  Paired paired;
  try {
    // The first start: signed in, its first sync, the patients put in the store; not timed.
    startApp(home, program,
             {QStringLiteral("--sign-in"), owner.email, owner.password, QStringLiteral("--seed-patients"), rowsFile},
             seeded, true, 600000);
    paired = interleave(
        kRounds,
        [&] { starts.push_back(startApp(home, program, {QStringLiteral("--open-patients")}, listDrawn, true)); },
        [&] { startFloor(); });
  } catch (const std::exception& e) {
    report({QStringLiteral("signed-in cold start"), QString::fromStdString(e.what()).right(3000), QStringLiteral("-"),
            QStringLiteral("-"), QStringLiteral("the app starts signed in"), false});
    return;
  }
  std::vector<double> toHome, toList, total, afterHold, afterSplashPlusHold;
  bool allThere = true;
  QString landed, listed;
  for (size_t i = 1; i < starts.size(); ++i) {  // the first start only warmed the caches
    const auto m = listDrawn.match(starts[i].log);
    allThere = allThere && m.captured(1).toInt() == kPatients;
    listed = m.captured(1);
    landed = starts[i].firstPage;
    toHome.push_back(starts[i].toPage);
    toList.push_back(m.captured(3).toDouble() / 1000.0);
    total.push_back(toHome.back() + toList.back());
    afterHold.push_back(starts[i].holdToPage + toList.back());
    afterSplashPlusHold.push_back(starts[i].splashToPage - kSplashHoldSeconds + toList.back());
  }
  const Spread sum = spreadOf(total);
  const Spread waited = spreadOf(afterHold);
  // For a profile: what the last start wrote, with its timestamps.
  if (qEnvironmentVariableIsSet("QIV_BENCH_SHOW_LOG")) std::printf("%s\n", qPrintable(starts.back().log));
  std::printf("signed-in start: to the first page (%s) %s, then the press to the list of %s drawn %s\n",
              qPrintable(landed), qPrintable(millis(spreadOf(toHome))), qPrintable(listed),
              qPrintable(millis(spreadOf(toList))));
  std::printf("signed-in start from process start to the list drawn: %s\n", qPrintable(millis(sum)));
  // The start-up road before the gate (backend, store, session) is not part of the hold.
  std::printf("signed-in start from the splash's first frame plus 0.9 s to the list drawn: %s\n",
              qPrintable(millis(spreadOf(afterSplashPlusHold))));
  report({QStringLiteral("signed-in cold start over 50,000 patients to the list drawn (%1, then Patients), after "
                         "the splash's 0.9 s hold")
              .arg(landed),
          millis(waited), millis(paired.baseline) + QStringLiteral(" (bare window)"),
          ratioText({waited.min / paired.baseline.median, waited.median / paired.baseline.median,
                     waited.max / paired.baseline.median}),
          QStringLiteral("<= 250 ms after the hold, all 50,000 listed"), allThere && waited.median <= 0.250});
}
QIV_BENCH_GOAL(signedInColdStart);

}  // namespace
}  // namespace qiv::bench
