#pragma once

// The local backend program in a process of its own, over a data folder the
// benchmark seeded beforehand through the backend's library (the program
// opens that store as it finds it). The client's event loop then carries
// only the client's work.

#include "backend/backend_client.h"
#include "support/test_time.h"

#include <QProcess>
#include <QString>
#include <QUrl>
#include <stdexcept>

namespace qiv::bench {

class StandInProcess {
 public:
  explicit StandInProcess(const QString& dataDir) {
    process_.setProgram(QStringLiteral(QIV_LOCAL_BACKEND_PROGRAM));
    process_.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(test::safetyNetMs(10000))) throw std::runtime_error("the local backend did not start");
    // It prints its two values once it listens.
    QByteArray out;
    while (url_.isEmpty() || key_.isEmpty()) {
      if (!process_.waitForReadyRead(test::safetyNetMs(20000)))
        throw std::runtime_error("the local backend did not report its address");
      out += process_.readAllStandardOutput();
      for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("SUPABASE_URL_IR=")) url_ = QString::fromUtf8(line.mid(16).trimmed());
        if (line.startsWith("SUPABASE_ANON_KEY_IR=") && out.endsWith('\n'))
          key_ = QString::fromUtf8(line.mid(21).trimmed());
      }
    }
  }
  ~StandInProcess() {
    process_.terminate();
    if (!process_.waitForFinished(test::safetyNetMs(10000))) process_.kill();
  }
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  qint64 pid() const { return process_.processId(); }

  BackendConfig config() const {
    BackendConfig config;
    config.baseUrl = QUrl(url_);
    config.anonKey = key_;
    return config;
  }

 private:
  QProcess process_;
  QString url_, key_;
};

}  // namespace qiv::bench
