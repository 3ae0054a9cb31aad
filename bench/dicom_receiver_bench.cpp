// A panoramic unit's batch arriving at the workstation: storescu sends 40
// 16-bit 3000 x 2000 films (12 MB each) in one association, in alternate
// rounds to the app's receiver (hosted here, on its own thread) and to
// DCMTK's storescp writing to a folder on the same disk; both with 16 KB PDUs.
// Goals: the receiver takes the batch at least as fast as storescp, and the
// process grows by at most twice the largest object while it does.
#include "data/capture/dicom/dicom_protocol.h"
#include "data/capture/dicom/dicom_scp_server.h"

#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

constexpr int kFilms = 40;
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

qint64 peakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_maxrss) * 1024;
}

void append16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

// An explicit little-endian data set of one film, the pixels last.
QByteArray filmDataSet(const QByteArray& pixels, const QByteArray& sopClass, const QByteArray& instance) {
  QByteArray set;
  const auto element = [&](quint16 group, quint16 number, const char* vr, const QByteArray& value) {
    append16(set, group);
    append16(set, number);
    set.append(vr, 2);
    append16(set, quint16(value.size()));
    set.append(value);
  };
  const auto us = [](quint16 v) {
    QByteArray b;
    append16(b, v);
    return b;
  };
  const auto uid = [](QByteArray u) { return u.size() % 2 ? u + '\0' : u; };
  element(0x0008, 0x0016, "UI", uid(sopClass));
  element(0x0008, 0x0018, "UI", uid(instance));
  element(0x0008, 0x0060, "CS", "PX");
  element(0x0028, 0x0002, "US", us(1));
  element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
  element(0x0028, 0x0010, "US", us(kHeight));
  element(0x0028, 0x0011, "US", us(kWidth));
  element(0x0028, 0x0100, "US", us(16));
  element(0x0028, 0x0101, "US", us(12));
  element(0x0028, 0x0102, "US", us(11));
  element(0x0028, 0x0103, "US", us(0));
  append16(set, 0x7FE0);
  append16(set, 0x0010);
  set.append("OW\0\0", 4);
  char length[4];
  qToLittleEndian(quint32(pixels.size()), length);
  set.append(length, 4);
  set.append(pixels);
  return set;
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
  QByteArray pixels(qsizetype(kWidth) * kHeight * 2, '\0');
  for (qsizetype i = 0; i < pixels.size(); i += 2) qToLittleEndian(quint16((i / 2) % 4096), pixels.data() + i);
  QStringList films;
  const QString sopClass = QStringLiteral("1.2.840.10008.5.1.4.1.1.1.1");
  for (int i = 0; i < kFilms; ++i) {
    const QString path = dir.filePath(QStringLiteral("film%1.dcm").arg(i));
    const QString instance = QStringLiteral("2.25.1234.%1").arg(i);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(qiv::buildPart10File(filmDataSet(pixels, sopClass.toLatin1(), instance.toLatin1()), sopClass, instance,
                                 QStringLiteral("1.2.840.10008.1.2.1")));
    films.append(path);
  }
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
  scp.waitForStarted();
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
  scp.waitForFinished();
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
