// Runs the backend stand-in on 127.0.0.1 so that the app can be used on one
// machine without the hosted service. The first start seeds one clinic and
// its owner; the store lives in the data folder and survives restarts.

#include "support/backend/backend_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qiv_backend_standin"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local stand-in of the qiv_desk backend"));
  parser.addHelpOption();
  QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0: any free one)."),
                                QStringLiteral("port"), QStringLiteral("54321"));
  QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the stand-in's store."),
                                QStringLiteral("folder"),
                                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  QCommandLineOption clinicOption(QStringLiteral("clinic"), QStringLiteral("Name of the seeded clinic."),
                                  QStringLiteral("name"), QStringLiteral("Demo Dental Clinic"));
  QCommandLineOption userOption(QStringLiteral("owner-username"), QStringLiteral("User name of the seeded owner."),
                                QStringLiteral("username"), QStringLiteral("owner"));
  QCommandLineOption passwordOption(QStringLiteral("owner-password"),
                                    QStringLiteral("Password of the seeded owner (a random one when not given)."),
                                    QStringLiteral("password"));
  parser.addOptions({portOption, dataOption, clinicOption, userOption, passwordOption});
  parser.process(app);

  QTextStream out(stdout);
  qiv::test::BackendStandIn standIn(parser.value(dataOption));
  if (!standIn.start(static_cast<quint16>(parser.value(portOption).toUInt()))) {
    QTextStream(stderr) << "Could not listen on 127.0.0.1:" << parser.value(portOption) << "\n";
    return 1;
  }
  if (!standIn.hasUsers()) {
    QString password = parser.value(passwordOption);
    if (password.isEmpty()) {
      static const char alphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
      for (int i = 0; i < 12; ++i)
        password.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
    }
    const QString username = parser.value(userOption).toLower();
    const auto owner = standIn.seedClinic(parser.value(clinicOption), username + standIn.syntheticDomain(), password,
                                          QStringLiteral("Clinic Owner"), username);
    out << "Seeded clinic " << owner.clinicId << " with owner \"" << username << "\", password: " << password << "\n";
  }
  out << "Stand-in data: " << parser.value(dataOption) << "\n"
      << "SUPABASE_URL_IR=" << standIn.baseUrl().toString() << "\n"
      << "SUPABASE_ANON_KEY_IR=" << standIn.anonKey() << "\n";
  out.flush();
  return app.exec();
}
