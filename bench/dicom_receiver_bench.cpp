// A panoramic unit's batch arriving at the workstation: storescu sends 40
// 16-bit 3000 x 2000 films (12 MB each) in one association, in alternate
// rounds to the app's receiver (hosted here, on its own thread) and to
// DCMTK's storescp writing to a folder on the same disk; both with 16 KB PDUs.
// Goals: the receiver takes the batch at least as fast as storescp, and the
// process grows by at most twice the largest object while it does. Then the
// same batch beside a peer that floods echo requests and reads no answer,
// against the batch alone, alternately: the receiver's memory while it
// takes the flooded batch stays within twice the largest object, and the
// batch is taken at 0.9x the quiet rate at least.
#include "data/capture/dicom/dicom_protocol.h"
#include "data/capture/dicom/dicom_scp_server.h"

#include "bench_films.h"
#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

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

qint64 statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return qint64(std::stoll(line.substr(std::strlen(key)))) * 1024;
  return -1;
}

// Echo requests as fast as the receiver takes them, no answer ever read;
// dropped, it connects again, until stopped.
class EchoFlooder {
 public:
  explicit EchoFlooder(int port) : thread_([this, port] { run(port); }) {}
  ~EchoFlooder() {
    stop_ = true;
    thread_.join();
  }
  qint64 sent() const { return sent_; }

 private:
  static QByteArray pdu(quint8 type, const QByteArray& payload) {
    QByteArray out(1, char(type));
    out.append('\0');
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    return out + QByteArray(length, 4) + payload;
  }
  static QByteArray item(quint8 type, const QByteArray& body) {
    char length[2];
    qToBigEndian(quint16(body.size()), length);
    return QByteArray(1, char(type)) + '\0' + QByteArray(length, 2) + body;
  }
  static QByteArray element(quint16 tag, const QByteArray& value) {
    char head[8];
    qToLittleEndian(quint16(0), head);
    qToLittleEndian(tag, head + 2);
    qToLittleEndian(quint32(value.size()), head + 4);
    return QByteArray(head, 8) + value;
  }
  static QByteArray us(quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
  }
  void run(int port) {
    QByteArray request("\x00\x01\x00\x00", 4);
    request += QByteArray("QIV_SCP").leftJustified(16, ' ') + QByteArray("FLOOD").leftJustified(16, ' ') +
               QByteArray(32, '\0') + item(0x10, "1.2.840.10008.3.1.1.1") +
               item(0x20, QByteArray("\x01\0\0\0", 4) + item(0x30, QByteArray("1.2.840.10008.1.1\0", 18)) +
                              item(0x40, QByteArray("1.2.840.10008.1.2\0", 18)));
    request = pdu(1, request);
    QByteArray echoes;
    for (int i = 0; i < 100; ++i) {
      const QByteArray command =
          element(0x0100, us(0x0030)) + element(0x0110, us(quint16(i))) + element(0x0800, us(0x0101));
      char length[4];
      qToBigEndian(quint32(command.size() + 2), length);
      echoes += QByteArray(length, 4) + '\x01' + '\x03' + command;
    }
    const QByteArray burst = pdu(4, echoes);
    while (!stop_) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      timeval timeout{0, 200000};  // a blocked send looks at the stop flag five times a second
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(quint16(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        QByteArray pending = request;
        while (!stop_) {
          if (pending.isEmpty()) pending = burst;
          const ssize_t n = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
          if (n <= 0) break;
          sent_ += n;
          pending.remove(0, n);
        }
      }
      ::close(fd);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<qint64> sent_{0};
  std::thread thread_;
};

void batchBesideAFlooder() {
  const QString storescu = QStandardPaths::findExecutable(QStringLiteral("storescu"));
  if (storescu.isEmpty()) {
    qiv::bench::report({QStringLiteral("DICOM batch beside a flooder"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("DCMTK's storescu installed"), false});
    return;
  }
  QTemporaryDir dir;
  const QStringList films = qiv::bench::writeSixteenBitFilmBatch(dir.path(), kFilms, QStringLiteral("2.25.4321"));
  const qint64 largest = QFileInfo(films.first()).size();
  const QString incoming = dir.filePath(QStringLiteral("incoming"));
  qiv::DicomScpServer receiver(incoming, QStringLiteral("QIV_SCP"), 0, {}, QHostAddress(QHostAddress::LocalHost));
  if (!qiv::test::runTask(receiver.start(), std::chrono::seconds(30))) {
    qiv::bench::report({QStringLiteral("DICOM batch beside a flooder"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("the receiver listening"), false});
    return;
  }
  int announced = 0;
  QObject::connect(&receiver, &qiv::DicomScpServer::imageReceived, [&](const QString& path) {
    ++announced;
    QFile::remove(path);  // the disk holds one batch at most
  });
  bool allSent = true;
  qint64 flooded = 0;
  qint64 grownMost = 0;
  qint64 quietGrownMost = 0;
  const auto push = [&] {
    announced = 0;
    QProcess scu;
    scu.setProcessChannelMode(QProcess::MergedChannels);
    scu.start(storescu, QStringList{QStringLiteral("--max-pdu"), QStringLiteral("16384"), QStringLiteral("-aec"),
                                    QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                                    QString::number(*receiver.boundPort())} +
                            films);
    qiv::bench::spinUntil([&] { return scu.state() == QProcess::NotRunning; }, 600000);
    qiv::bench::spinUntil([&] { return announced == kFilms; }, 60000);
    if (scu.exitCode() != 0 || announced != kFilms) {
      qWarning("storescu: %s", scu.readAll().constData());
      allSent = false;
    }
  };
  // Five pairs: each film waits for its own flush to the disk, and a flush
  // that meets another program's writes can double one round of either side;
  // of three pairs, two such rounds decided the median.
  const auto paired = qiv::bench::interleaveBothSpans(
      5,
      [&] {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = statusBytes("VmRSS:");
        EchoFlooder flooder(*receiver.boundPort());
        const double seconds = qiv::bench::secondsOf(push);
        flooded = std::max(flooded, flooder.sent());
        grownMost = std::max(grownMost, statusBytes("VmHWM:") - before);
        return seconds;
      },
      [&] {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = statusBytes("VmRSS:");
        const double seconds = qiv::bench::secondsOf(push);
        quietGrownMost = std::max(quietGrownMost, statusBytes("VmHWM:") - before);
        return seconds;
      });
  qiv::bench::report({QStringLiteral("DICOM batch of 40 films beside an echo flooder, against the batch alone"),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio),
                      QStringLiteral("served at >= 0.9x the quiet rate (time <= 1.11x)"),
                      allSent && flooded > 0 && paired.ratio.median <= 1.0 / 0.9});
  qiv::bench::report({QStringLiteral("DICOM batch beside an echo flooder: the receiver's growth (flooder sent %1 MB)")
                          .arg(flooded / 1e6, 0, 'f', 1),
                      QStringLiteral("%1 MB").arg(grownMost / 1e6, 0, 'f', 1),
                      QStringLiteral("%1 MB alone").arg(quietGrownMost / 1e6, 0, 'f', 1), QStringLiteral("-"),
                      QStringLiteral("<= 2x the largest object (%1 MB)").arg(2 * largest / 1e6, 0, 'f', 1),
                      allSent && grownMost > 0 && grownMost <= 2 * largest});
}
QIV_BENCH_GOAL(batchBesideAFlooder);

}  // namespace
