// A panoramic unit's batch arriving at the workstation: storescu sends 40
// 16-bit 3000 x 2000 films (12 MB each) in one association, in alternate
// rounds to the app's receiver (hosted here, on its own thread) and to
// DCMTK's storescp writing to a folder on the same disk; both with 16 KB PDUs.
// Goals: the receiver takes the batch at least as fast as storescp, and the
// process grows by at most twice the largest object while it does.
#include "data/capture/dicom/dicom_protocol.h"
#include "data/capture/dicom/dicom_scp_server.h"

#include "bench_films.h"
#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

constexpr int kFilms = 40;

qint64 peakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_maxrss) * 1024;
}

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

void batchFromAPanoramicUnit() {
  const QString storescu = QStandardPaths::findExecutable(QStringLiteral("storescu"));
  const QString storescp = QStandardPaths::findExecutable(QStringLiteral("storescp"));
  if (storescu.isEmpty() || storescp.isEmpty()) {
    qiv::bench::report({QStringLiteral("DICOM batch received"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("DCMTK's storescu and storescp installed"), false});
    return;
  }
  QTemporaryDir dir;
  const QStringList films = qiv::bench::writeSixteenBitFilmBatch(dir.path(), kFilms, QStringLiteral("2.25.1234"));
  const qint64 largest = QFileInfo(films.first()).size();

  const QString ours = dir.filePath(QStringLiteral("ours"));
  const QString theirs = dir.filePath(QStringLiteral("theirs"));
  QDir().mkpath(theirs);
  qiv::DicomScpServer receiver(ours, QStringLiteral("QIV_SCP"), 0, {}, QHostAddress(QHostAddress::LocalHost));
  const bool started = qiv::test::runTask(receiver.start(), std::chrono::seconds(30));
  if (!started) {
    qiv::bench::report({QStringLiteral("DICOM batch received"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("the receiver listening"), false});
    return;
  }
  int announced = 0;
  QObject::connect(&receiver, &qiv::DicomScpServer::imageReceived, [&] { ++announced; });
  const int theirPort = freePort();
  QProcess scp;
  scp.start(storescp, {QStringLiteral("--max-pdu"), QStringLiteral("16384"), QStringLiteral("-od"), theirs,
                       QString::number(theirPort)});
  scp.waitForStarted(qiv::test::safetyNetMs(30000));
  const auto send = [&](int port, const QString& called) {
    QProcess scu;
    scu.setProcessChannelMode(QProcess::MergedChannels);
    scu.start(storescu, QStringList{QStringLiteral("--max-pdu"), QStringLiteral("16384"), QStringLiteral("-aec"),
                                    called, QStringLiteral("127.0.0.1"), QString::number(port)} +
                            films);
    qiv::bench::spinUntil([&] { return scu.state() == QProcess::NotRunning; }, 600000);
    if (scu.exitCode() != 0) qWarning("storescu: %s", scu.readAll().constData());
    return scu.exitCode() == 0;
  };
  const qint64 idle = peakRssBytes();
  bool allSent = started;
  const auto paired = qiv::bench::interleave(
      3,
      [&] {
        announced = 0;
        allSent = send(*receiver.boundPort(), QStringLiteral("QIV_SCP")) && allSent;
        qiv::bench::spinUntil([&] { return announced == kFilms; }, 60000);
        allSent = allSent && announced == kFilms;
      },
      [&] { allSent = send(theirPort, QStringLiteral("ANY-SCP")) && allSent; });
  const qint64 grown = peakRssBytes() - idle;
  scp.kill();
  scp.waitForFinished(qiv::test::safetyNetMs(30000));
  qiv::bench::report({QStringLiteral("DICOM batch of 40 films (480 MB) received, against storescp"),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 1.0x storescp's time"),
                      allSent && paired.ratio.median <= 1.0});
  qiv::bench::report({QStringLiteral("DICOM batch received: the process's growth"),
                      QStringLiteral("%1 MB").arg(grown / 1e6, 0, 'f', 1), QStringLiteral("-"), QStringLiteral("-"),
                      QStringLiteral("<= 2x the largest object (%1 MB)").arg(2 * largest / 1e6, 0, 'f', 1),
                      grown <= 2 * largest});
}
QIV_BENCH_GOAL(batchFromAPanoramicUnit);

}  // namespace
