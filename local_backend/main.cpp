// The local backend program: the hosted service's protocols on 127.0.0.1, so
// that the app runs on one machine without a hosted backend. The first start
// seeds a demo clinic; the store lives in the data folder and survives
// restarts. After start-up it prints the demo sign-ins, then the two
// environment values the app needs, one per line, flushed at once so that a
// script can read them while the backend keeps running.

#include "domain/update/update_signature.h"
#include "local_backend/backend_standin.h"
#include "local_backend/demo_clinic.h"
#include "local_backend/reminder_copy_timer.h"
#include "local_backend/standin_model_service.h"
#include "local_backend/standin_open_files.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <csignal>

namespace {

// SIGINT and SIGTERM end the event loop through a pipe, so that the store is
// written before the process goes.
int quitPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& app) {
  if (::pipe(quitPipe) != 0) return;
  auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The seed of the update manifest's signing key: the deployment's, else the
// demo's, drawn once and kept in the data folder for this user only.
// A seed the deployment gives was checked when the program started.
QByteArray updateSigningSeed(const QString& dataDir) {
  const QByteArray given = qgetenv("QIV_UPDATE_SIGNING_SEED");
  if (!given.isEmpty()) return QByteArray::fromBase64(given.trimmed());
  QFile file(QDir(dataDir).filePath(QStringLiteral("update_signing_seed")));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray kept = QByteArray::fromBase64(file.readAll().trimmed());
    if (kept.size() == 32) return kept;
    file.close();
  }
  QByteArray seed(32, '\0');
  QRandomGenerator::system()->generate(seed.begin(), seed.end());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(seed.toBase64());
  }
  return seed;
}

// The support desk's admin token: the environment's, else the one kept in
// the data folder; none turns the operator routes off.
QString operatorToken(const QString& dataDir) {
  const QByteArray given = qgetenv("QIV_OPERATOR_TOKEN");
  if (!given.trimmed().isEmpty()) return QString::fromUtf8(given.trimmed());
  QFile file(QDir(dataDir).filePath(QStringLiteral("operator_token")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll().trimmed());
}

}  // namespace

int main(int argc, char** argv) {
  using qiv::local_backend::BackendStandIn;
  using qiv::local_backend::DemoClinic;
#if defined(__GLIBC__)
  // Uploads pass through in pieces of up to a mebibyte, held longer while
  // the disk is slow to take them. glibc raises its threshold for mapping a
  // block of its own after the first such piece is freed, and later pieces
  // then come from the heap, which keeps what they freed: 60-80 MiB more
  // resident after a busy minute on a loaded disk. A fixed threshold keeps
  // every piece mapped, and handed back when it goes.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif

  // The event loop looks at every open socket on each of its turns: the
  // plain poll() of Qt's own loop does so at a fraction of GLib's cost per
  // socket, which a thousand connections would make every request pay.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qiv_local_backend"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local backend of qiv_desk on 127.0.0.1"));
  parser.addHelpOption();
  QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0: any free one)."),
                                QStringLiteral("port"), QStringLiteral("0"));
  QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the backend's store."),
                                QStringLiteral("folder"),
                                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  parser.addOptions({portOption, dataOption});
  parser.process(app);

  bool portOk = false;
  const uint port = parser.value(portOption).toUInt(&portOk);
  if (!portOk || port > 65535) {
    QTextStream(stderr) << "Not a port: " << parser.value(portOption) << "\n";
    return 2;
  }
  const QString dataDir = parser.value(dataOption);
  // The store holds the token secret and the accounts: its user's only.
  QDir().mkpath(dataDir);
  QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // Settings that would start a server open to a guess, or one whose
  // manifests no app can trust, stop it before it listens.
  const QString tokenProblem =
      operatorToken(dataDir).isEmpty() ? QString() : BackendStandIn::operatorTokenProblem(operatorToken(dataDir));
  const QByteArray givenSeed = qgetenv("QIV_UPDATE_SIGNING_SEED");
  const QString seedProblem = givenSeed.isEmpty() ? QString() : BackendStandIn::signingSeedProblem(givenSeed);
  if (!tokenProblem.isEmpty() || !seedProblem.isEmpty()) {
    QTextStream err(stderr);
    if (!tokenProblem.isEmpty()) err << "Not started: " << tokenProblem << " (QIV_OPERATOR_TOKEN or operator_token)\n";
    if (!seedProblem.isEmpty())
      err << "Not started: " << seedProblem << " (QIV_UPDATE_SIGNING_SEED: 32 random bytes in Base64)\n";
    return 2;
  }

  QTextStream out(stdout);
  BackendStandIn backend(dataDir);
  // Every connection and websocket the bounds let in has its descriptor.
  qiv::local_backend::StandInLimits limits = backend.httpLimits();
  const qiv::local_backend::StandInOpenFiles files = qiv::local_backend::raiseOpenFileLimit(limits);
  backend.setHttpLimits(limits);
  out << "Open files: " << files.limit << " (the connection bounds need " << files.needed << ")";
  if (files.limit < files.needed)
    out << "; connections fitted to " << limits.connectionsTotal << " and websockets to " << limits.websocketsTotal;
  out << "\n";
  if (!backend.start(static_cast<quint16>(port))) {
    QTextStream(stderr) << "Could not listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  quitOnSignals(app);
  // A new account's mobile is kept only once its code came back, as a backend
  // that sends text messages would have it: a reset by text message then
  // reaches the number the account was made with.
  backend.setRequireMobileTicket(true);
  // No SMS leaves this backend: its codes are shown here.
  QObject::connect(&backend, &BackendStandIn::smsCodeRecorded,
                   [](const QString& mobile, const QString& purpose, const QString& code) {
                     QTextStream(stdout) << "SMS code for " << mobile << " (" << purpose << "): " << code << Qt::endl;
                   });
  QObject::connect(&backend, &BackendStandIn::patientMessageRecorded,
                   [](const QString& function, const QString& to, const QString& text) {
                     QTextStream(stdout) << function << " to " << to << ": " << text << Qt::endl;
                   });

  // The model service of the AI functions: none unless the operator set one up.
  QString modelProblem;
  if (const auto models = qiv::local_backend::ModelServiceConfig::load(QProcessEnvironment::systemEnvironment(),
                                                                       dataDir, &modelProblem)) {
    backend.setModelService(*models);
    out << "AI functions use the model service at " << models->address.toString(QUrl::RemoveUserInfo) << " (model "
        << models->model << ")\n";
  } else {
    if (!modelProblem.isEmpty()) QTextStream(stderr) << "No model service: " << modelProblem << "\n";
    out << "AI functions are off (no model service set up): they answer \"ai_off\"\n";
  }

  // The support desk's routes: only with an admin token the operator chose.
  if (const QString token = operatorToken(dataDir); token.isEmpty()) {
    out << "Operator routes are off (no QIV_OPERATOR_TOKEN)\n";
  } else if (!backend.setOperatorToken(token)) {
    QTextStream(stderr) << "Operator routes are off: " << BackendStandIn::operatorTokenProblem(token) << "\n";
  } else {
    out << "Operator routes are on at " << backend.baseUrl().toString() << "/operator/v1/ (this machine only)\n";
  }

  const bool firstStart = !backend.hasUsers();
  const auto users = firstStart ? std::optional(DemoClinic::seed(backend, dataDir)) : DemoClinic::load(dataDir);
  out << (firstStart ? "Seeded the demo clinic" : "Demo clinic") << " in " << dataDir << "\n";
  if (users) {
    for (const auto& user : *users)
      out << "  " << user.role.leftJustified(13) << " user: " << user.username.leftJustified(10)
          << " password: " << user.password << "\n";
  } else {
    out << "  (this store was not seeded as the demo clinic; no demo sign-ins to show)\n";
  }
  // The demo's update manifest is signed with a key of this data folder,
  // drawn at the first start (the maker's seed, a deployment setting, when
  // QIV_UPDATE_SIGNING_SEED gives it); the app trusts its public half only
  // for a manifest on this loopback host.
  const QByteArray seed = updateSigningSeed(dataDir);
  backend.setUpdateSigningSeed(seed);
  const auto signer = qiv::UpdateSigningKey::fromSeed(seed);
  out << "SUPABASE_URL_IR=" << backend.baseUrl().toString() << "\n"
      << "SUPABASE_ANON_KEY_IR=" << backend.anonKey() << "\n"
      << "QIV_UPDATE_MANIFEST_URL=" << backend.baseUrl().toString() << "/update.json\n";
  if (signer) out << "QIV_UPDATE_DEMO_PUBLIC_KEY=" << QString::fromLatin1(signer->publicKey().toBase64()) << "\n";
  out.flush();

  // Due visit reminders go out (to this console) as the hosted scheduler sends them.
  qiv::local_backend::ReminderCopyTimer reminderCopies(backend, std::chrono::minutes(1));

  const int status = QCoreApplication::exec();
  backend.stop();
  return status;
}
