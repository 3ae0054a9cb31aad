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
//   splash: the timestamps of the log's "First page drawn" and "Splash
//   drawn" lines. Goal: within 0.3 s of the end of the splash's 0.9 s
//   minimum hold.
// Not timed here yet: a signed-in start over a store of 50,000 patients to
// the patient list.
#include "bench_goal.h"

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

#include "bench_standin.h"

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
  if (!p.waitForFinished(10000)) p.kill();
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
    const QStringList bus = QString::fromUtf8(runOnce(QStringLiteral("dbus-daemon"),
                                                      {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                       QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")},
                                                      QProcessEnvironment::systemEnvironment()))
                                .split(u'\n', Qt::SkipEmptyParts);
    if (bus.size() < 2) throw std::runtime_error("no private session bus");
    address_ = bus[0].trimmed();
    busPid_ = bus[1].trimmed().toLongLong();
    QDir().mkpath(folder + QStringLiteral("/data"));
    QDir().mkpath(folder + QStringLiteral("/run"));
    QFile::setPermissions(folder + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
    keyring_.setProcessEnvironment(env);
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(10000)) throw std::runtime_error("the keyring did not start");
    // A password of this run's own unlocks the keyring it creates.
    keyring_.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n');
    keyring_.waitForBytesWritten(5000);
    keyring_.closeWriteChannel();
    const auto onBus = [env] {
      return runOnce(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")},
                     env)
          .contains("boolean true");
    };
    if (!waitFor(onBus, 20000))
      throw std::runtime_error("the keyring never reached the bus: " + keyring_.readAll().toStdString());
  }
  void stop() {
    if (keyring_.state() != QProcess::NotRunning) {
      keyring_.terminate();
      if (!keyring_.waitForFinished(5000)) keyring_.kill();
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
  double toSplash = 0;   // seconds from process start to the splash's first frame, by the log's timestamps
  double splashToPage = 0;  // seconds from the splash's first frame to the first page's
  QString firstPage;
};

// The instant a log line was written: its leading timestamp, on the device's clock.
std::optional<QDateTime> stampOf(const QString& line) {
  const QDateTime at = QDateTime::fromString(line.section(u' ', 0, 0), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at;
}

// Starts the app with a fresh home and reads its log until the first page is drawn.
AppStart startApp(const QString& envFile, const QString& busAddress) {
  QTemporaryDir home;
  QProcessEnvironment env;
  for (const QString& name : {QStringLiteral("PATH"), QStringLiteral("LANG")})
    if (qEnvironmentVariableIsSet(name.toLatin1())) env.insert(name, qEnvironmentVariable(name.toLatin1()));
  env.insert(QStringLiteral("HOME"), home.path());
  QDir(home.path()).mkpath(QStringLiteral("run"));
  QFile::setPermissions(home.filePath(QStringLiteral("run")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QIV_ENV_FILE"), envFile);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::MergedChannels);
  std::optional<QString> log;
  const auto logText = [&]() -> QString {
    if (!log) {
      // The log's folder follows the app's names under the fresh home.
      QStringList found;
      const std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& f :
             QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
          if (f.isDir()) walk(f.filePath());
          else if (f.fileName() == u"app.log" && f.dir().dirName() == u"qiv_logs") found << f.filePath();
      };
      walk(home.path());
      if (found.isEmpty()) return {};
      log = found.first();
    }
    QFile file(*log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  static const QRegularExpression page(QStringLiteral("^.*First page drawn: ([^,]*),.*$"),
                                       QRegularExpression::MultilineOption);
  static const QRegularExpression splash(QStringLiteral("^.*Splash drawn,.*$"), QRegularExpression::MultilineOption);
  const QDateTime started = QDateTime::currentDateTime();
  app.start(QStringLiteral(QIV_APP_PROGRAM), {});
  QString text;
  const bool seen = waitFor(
      [&] {
        text = logText();
        return page.match(text).hasMatch() || app.state() == QProcess::NotRunning;
      },
      60000);
  app.terminate();
  if (!app.waitForFinished(20000)) app.kill();
  const auto s = splash.match(text), p = page.match(text);
  const auto splashAt = s.hasMatch() ? stampOf(s.captured(0)) : std::nullopt;
  const auto pageAt = p.hasMatch() ? stampOf(p.captured(0)) : std::nullopt;
  if (!seen || !splashAt || !pageAt)
    throw std::runtime_error("the app did not draw its first page: " + text.toStdString() + app.readAll().toStdString());
  AppStart out;
  out.toSplash = started.msecsTo(*splashAt) / 1000.0;
  out.splashToPage = splashAt->msecsTo(*pageAt) / 1000.0;
  out.firstPage = p.captured(1);
  return out;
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
        floor.waitForReadyRead(1);
        out += floor.readAllStandardOutput();
        return out.contains("drawn") || floor.state() == QProcess::NotRunning;
      },
      60000);
  const double seconds = since.elapsed() / 1000.0;
  if (!out.contains("drawn")) qFatal("the floor program drew nothing");
  floor.waitForFinished(10000);
  return seconds;
}

void coldStart() {
  QTemporaryDir work;
  PrivateKeyring keyring(work.filePath(QStringLiteral("keyring")));
  StandInProcess backend(work.filePath(QStringLiteral("backend")));
  const BackendConfig config = backend.config();
  const QString envFile = work.filePath(QStringLiteral("local.env"));
  {
    QFile f(envFile);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the environment file");
    f.write("SUPABASE_URL_IR=" + config.baseUrl.toString().toUtf8() + "\nSUPABASE_ANON_KEY_IR=" +
            config.anonKey.toUtf8() + "\n");
  }
  std::vector<AppStart> starts;
  Paired paired;
  try {
    paired = interleave(
        kRounds, [&] { starts.push_back(startApp(envFile, keyring.address())); }, [&] { startFloor(); });
  } catch (const std::exception& e) {
    report({QStringLiteral("cold start"), QString::fromStdString(e.what()).left(2000), QStringLiteral("-"),
            QStringLiteral("-"), QStringLiteral("the app starts"), false});
    return;
  }
  // The interleave timed whole rounds; the figures are what the log shows of each.
  std::vector<double> toSplash, afterHold;
  for (size_t i = 1; i < starts.size(); ++i) {  // the first start only warmed the caches
    toSplash.push_back(starts[i].toSplash);
    afterHold.push_back(starts[i].splashToPage - kSplashHoldSeconds);
  }
  const Spread splash = spreadOf(toSplash);
  report({QStringLiteral("cold start to the splash's first frame"), millis(splash), millis(paired.baseline) +
          QStringLiteral(" (bare window)"), ratioText({splash.min / paired.baseline.median, splash.median /
          paired.baseline.median, splash.max / paired.baseline.median}), QStringLiteral("< 300 ms"),
          splash.median < 0.3});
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
