#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/dicom/dicom_protocol.h"

#include "dicom_bytes.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace qiv {
namespace {

using namespace std::chrono_literals;

QString fixturePath(const char* name) {
  return QDir(test::testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/") + QLatin1String(name));
}

bool haveDcmtk() {
  for (const char* tool : {"echoscu", "storescu", "dcmftest", "dcmdump"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
  }
  return true;
}

// Runs a DCMTK tool to its end; the receiver works on its own thread meanwhile.
int run(const QString& tool, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool, arguments);
  if (!process.waitForFinished(int(test::safetyNet(60s).count()))) return -1;
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class DicomScpServerTest : public ::testing::Test {
 protected:
  void SetUp() override { incoming_ = dir_.filePath(QStringLiteral("dicom_incoming")); }

  std::unique_ptr<DicomScpServer> started(DicomScpLimits limits = {}) {
    auto server = std::make_unique<DicomScpServer>(incoming_, QStringLiteral("QIV_SCP"), 0, limits,
                                                   QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(test::runTask(server->start(), test::safetyNet(10s)));
    return server;
  }
  QString port(const DicomScpServer& server) const { return QString::number(server.boundPort().value_or(0)); }
  QStringList incomingFiles() const { return QDir(incoming_).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir_;
  QString incoming_;
};

TEST_F(DicomScpServerTest, AnswersEchoAndStoresWhatStorescuSends) {
  if (!haveDcmtk()) GTEST_SKIP() << "DCMTK's tools are not installed";
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  EXPECT_EQ(run(QStringLiteral("echoscu"), {QStringLiteral("-aet"), QStringLiteral("TESTSCU"), QStringLiteral("-aec"),
                                            QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), port(*server)}),
            0);
  EXPECT_EQ(run(QStringLiteral("echoscu"), {QStringLiteral("--repeat"), QStringLiteral("5"), QStringLiteral("-aec"),
                                            QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), port(*server)}),
            0);

  // The receiver prefers implicit little endian whatever the sender's order;
  // explicit big endian and compressed-only proposals are not taken.
  const struct {
    const char* fixture;
    QStringList options;
  } sends[] = {{"native_u12_hb11.dcm", {}},
               {"rle_u12.dcm", {QStringLiteral("-xd")}},
               {"native_rgb.dcm", {QStringLiteral("-xi")}},
               {"native_s12.dcm", {QStringLiteral("-xb")}}};
  int expected = 0;
  for (const auto& send : sends) {
    SCOPED_TRACE(send.fixture);
    QString output;
    const int code =
        run(QStringLiteral("storescu"),
            send.options + QStringList{QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                                       port(*server), fixturePath(send.fixture)},
            &output);
    if (QByteArrayView(send.fixture).startsWith("rle")) {
      // Compressed data cannot travel in an uncompressed context: storescu
      // finds no context for it, and nothing is stored.
      EXPECT_NE(code, 0) << output.toStdString();
      continue;
    }
    EXPECT_EQ(code, 0) << output.toStdString();
    ++expected;
    ASSERT_TRUE(announced.size() >= expected || announced.wait(int(test::safetyNet(10s).count())));
  }
  ASSERT_EQ(announced.size(), expected);
  for (const auto& signal : announced) {
    const QString path = signal.at(0).toString();
    EXPECT_TRUE(path.startsWith(incoming_));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".dcm")));
    QString report;
    EXPECT_EQ(run(QStringLiteral("dcmftest"), {path}, &report), 0) << report.toStdString();
  }
  // The stored film is the sent one, meta group aside.
  QString sent, stored;
  run(QStringLiteral("dcmdump"), {QStringLiteral("-M"), QStringLiteral("+L"), fixturePath("native_u12_hb11.dcm")},
      &sent);
  run(QStringLiteral("dcmdump"), {QStringLiteral("-M"), QStringLiteral("+L"), announced.at(0).at(0).toString()},
      &stored);
  const QString sentSet = sent.section(QStringLiteral("# Dicom-Data-Set"), 1).section(u'\n', 2);
  ASSERT_TRUE(sentSet.contains(QStringLiteral("PixelData")));
  EXPECT_EQ(stored.section(QStringLiteral("# Dicom-Data-Set"), 1).section(u'\n', 2), sentSet);
  EXPECT_EQ(incomingFiles().filter(QStringLiteral(".part")), QStringList());
}

TEST_F(DicomScpServerTest, RefusesAnotherAeTitleAndStoresNothing) {
  if (!haveDcmtk()) GTEST_SKIP() << "DCMTK's tools are not installed";
  auto server = started();
  EXPECT_NE(run(QStringLiteral("echoscu"),
                {QStringLiteral("-aec"), QStringLiteral("OTHER"), QStringLiteral("127.0.0.1"), port(*server)}),
            0);
  EXPECT_NE(
      run(QStringLiteral("storescu"), {QStringLiteral("-aec"), QStringLiteral("OTHER"), QStringLiteral("127.0.0.1"),
                                       port(*server), fixturePath("native_u12_hb11.dcm")}),
      0);
  EXPECT_EQ(incomingFiles(), QStringList());
}

TEST_F(DicomScpServerTest, StartsOnceStopsAndReportsABusyPort) {
  auto server = started();
  const auto first = server->boundPort();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(test::runTask(server->start(), test::safetyNet(10s)));
  EXPECT_EQ(server->boundPort(), first);
  DicomScpServer second(incoming_, QStringLiteral("QIV_SCP"), *first, {}, QHostAddress(QHostAddress::LocalHost));
  EXPECT_FALSE(test::runTask(second.start(), test::safetyNet(10s)));
  EXPECT_EQ(second.boundPort(), std::nullopt);
  test::runTask(server->stop(), test::safetyNet(10s));
  EXPECT_EQ(server->boundPort(), std::nullopt);
}

// A sender written byte by byte: what DCMTK never sends.
class RawSender {
 public:
  explicit RawSender(int port) {
    socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    EXPECT_TRUE(socket_.waitForConnected(int(test::safetyNet(10s).count())));
  }
  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  // Sends the bytes split into pieces of the given size.
  void sendInPieces(const QByteArray& bytes, int piece) {
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
      send(bytes.mid(at, piece));
      socket_.waitForBytesWritten(int(test::safetyNet(5s).count()));
    }
  }
  // The next whole PDU the receiver sends, or nothing once it closed.
  std::optional<QByteArray> next() {
    while (true) {
      if (buffer_.size() >= 6) {
        const qint64 length = qFromBigEndian<quint32>(buffer_.constData() + 2);
        if (buffer_.size() >= 6 + length) {
          QByteArray pdu = buffer_.left(6 + length);
          buffer_.remove(0, 6 + length);
          return pdu;
        }
      }
      if (socket_.state() != QAbstractSocket::ConnectedState && socket_.bytesAvailable() == 0) return std::nullopt;
      if (!socket_.waitForReadyRead(int(test::safetyNet(10s).count()))) {
        buffer_.append(socket_.readAll());
        if (buffer_.size() < 6) return std::nullopt;
        continue;
      }
      buffer_.append(socket_.readAll());
    }
  }
  bool closedByPeer() {
    if (socket_.state() == QAbstractSocket::UnconnectedState) return true;
    return socket_.waitForDisconnected(int(test::safetyNet(10s).count()));
  }

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
};

using dicom_test::be32;
using dicom_test::item;
using dicom_test::le16;
using dicom_test::le32;

QByteArray associateRq(const char* called = "QIV_SCP") {
  QByteArray payload("\x00\x01\x00\x00", 4);
  payload +=
      QByteArray(called).leftJustified(16, ' ') + QByteArray("RAW").leftJustified(16, ' ') + QByteArray(32, '\0');
  payload += item(0x10, "1.2.840.10008.3.1.1.1");
  payload += item(0x20, QByteArray("\x01\0\0\0", 4) + item(0x30, "1.2.840.10008.5.1.4.1.1.1") +
                            item(0x40, QByteArray("1.2.840.10008.1.2\0", 18)));
  return buildPdu(dicom_ul::associateRq, payload);
}
QByteArray pdv(bool command, bool last, const QByteArray& data) {
  return be32(quint32(data.size() + 2)) + '\x01' + char((command ? 1 : 0) | (last ? 2 : 0)) + data;
}
QByteArray pdata(const QByteArray& pdvs) { return buildPdu(dicom_ul::pDataTf, pdvs); }
QByteArray storeCommand(const std::optional<QByteArray>& instance, quint16 messageId = 1) {
  QByteArray c = le16(0) + le16(0x0002) + le32(26) + QByteArray("1.2.840.10008.5.1.4.1.1.1\0", 26);
  c += le16(0) + le16(0x0100) + le32(2) + le16(0x0001);
  c += le16(0) + le16(0x0110) + le32(2) + le16(messageId);
  c += le16(0) + le16(0x0800) + le32(2) + le16(0x0000);
  if (instance) c += le16(0) + le16(0x1000) + le32(quint32(instance->size())) + *instance;
  return c;
}
quint16 statusOf(const QByteArray& pdu) {
  const qsizetype at = pdu.indexOf(le16(0) + le16(0x0900) + le32(2));
  return at < 0 ? 0xFFFF : qFromLittleEndian<quint16>(pdu.constData() + at + 8);
}

TEST_F(DicomScpServerTest, StoresObjectsSentInPiecesUnderTheirNames) {
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  RawSender sender(*server->boundPort());
  // The request in 7-byte pieces, then two objects in one write.
  sender.sendInPieces(associateRq(), 7);
  ASSERT_EQ(sender.next().value_or(QByteArray()).at(0), char(dicom_ul::associateAc));
  const struct {
    std::optional<QByteArray> uid;
    QString fileName;
  } objects[] = {{QByteArray("1.2.3\0", 6), QStringLiteral("1.2.3.dcm")},
                 {QByteArray("1.2\\3 4"), QStringLiteral("1.2_3_4.dcm")},
                 {QByteArray(), QString()},
                 {std::nullopt, QString()},
                 {QByteArray(70, '7'), QString()}};
  QByteArray all;
  quint16 id = 1;
  for (const auto& o : objects) {
    all += pdata(pdv(true, true, storeCommand(o.uid, id++)));
    all += pdata(pdv(false, false, "DATA"));
    all += pdata(pdv(false, true, "SET!"));
  }
  sender.send(all);
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    const auto response = sender.next();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(statusOf(*response), 0x0000);
  }
  ASSERT_TRUE(announced.size() >= 5 || test::waitUntil([&] { return announced.size() >= 5; }, 10s));
  QStringList names;
  for (const auto& signal : announced) names.append(QFileInfo(signal.at(0).toString()).fileName());
  EXPECT_EQ(names[0], objects[0].fileName);
  EXPECT_EQ(names[1], objects[1].fileName);
  // Empty, absent and over-long UIDs each take a fallback of their own.
  EXPECT_TRUE(names[2].startsWith(QLatin1String(dicom_ul::kImplementationClassUid)));
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 5);
  QFile first(announced.at(0).at(0).toString());
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  const QByteArray bytes = first.readAll();
  EXPECT_EQ(bytes, buildPart10File("DATASET!", QStringLiteral("1.2.840.10008.5.1.4.1.1.1"), QStringLiteral("1.2.3"),
                                   QStringLiteral("1.2.840.10008.1.2")));
  // The same UID again replaces the file and is announced again.
  sender.send(pdata(pdv(true, true, storeCommand(QByteArray("1.2.3\0", 6), 9))) + pdata(pdv(false, true, "NEW!")));
  ASSERT_TRUE(sender.next().has_value());
  ASSERT_TRUE(test::waitUntil([&] { return announced.size() == 6; }, 10s));
  EXPECT_EQ(announced.at(5).at(0).toString(), announced.at(0).at(0).toString());
  QFile replaced(announced.at(0).at(0).toString());
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  EXPECT_TRUE(replaced.readAll().endsWith("NEW!"));
  // Release: answered, and the connection ends.
  sender.send(buildPdu(dicom_ul::releaseRq, QByteArray(4, '\0')));
  EXPECT_EQ(sender.next().value_or(QByteArray()), buildReleaseResponse());
  EXPECT_TRUE(sender.closedByPeer());
}

TEST_F(DicomScpServerTest, AbortsOnWhatBreaksTheProtocol) {
  DicomScpLimits limits;
  limits.maxPduBytes = 4096;
  limits.maxCommandBytes = 512;
  limits.maxDataSetBytes = 100;
  auto server = started(limits);
  struct Case {
    const char* name;
    bool associate;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"P-DATA before the association", false, pdata(pdv(true, true, storeCommand(QByteArray("1.2\0", 4))))},
      {"release before the association", false, buildPdu(dicom_ul::releaseRq, QByteArray(4, '\0'))},
      {"a second request", true, associateRq()},
      {"an A-ASSOCIATE-RJ sent to us", true, buildAssociateReject(1, 1, 1)},
      {"an A-RELEASE-RP sent to us", true, buildReleaseResponse()},
      {"PDV length 1", true, pdata(be32(1) + QByteArray("\x01\x03", 2))},
      {"a PDU over the limit", true, QByteArray("\x04\x00", 2) + be32(5000)},
      {"a command over the limit", true, pdata(pdv(true, false, QByteArray(600, 'c')))},
      {"a data set over the limit", true,
       pdata(pdv(true, true, storeCommand(QByteArray("9.9\0", 4)))) + pdata(pdv(false, false, QByteArray(120, 'd')))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawSender sender(*server->boundPort());
    if (c.associate) {
      sender.send(associateRq());
      ASSERT_EQ(sender.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
    }
    sender.send(c.bytes);
    std::optional<QByteArray> last;
    while (const auto pdu = sender.next()) last = pdu;
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, buildAbort());
    EXPECT_TRUE(sender.closedByPeer());
  }
  EXPECT_EQ(incomingFiles(), QStringList());
}

TEST_F(DicomScpServerTest, RefusesByTitleAndByCountAndEndsSilentSenders) {
  DicomScpLimits limits;
  limits.maxAssociations = 2;
  limits.idleMs = 300;
  auto server = started(limits);
  {
    RawSender wrong(*server->boundPort());
    wrong.send(associateRq("SOMEONE"));
    EXPECT_EQ(wrong.next(), buildAssociateReject(1, 1, 7));
    EXPECT_TRUE(wrong.closedByPeer());
  }
  RawSender a(*server->boundPort()), b(*server->boundPort()), c(*server->boundPort());
  for (RawSender* s : {&a, &b}) {
    s->send(associateRq());
    ASSERT_EQ(s->next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  }
  c.send(associateRq());
  EXPECT_EQ(c.next(), buildAssociateReject(2, 3, 2));
  // A sender that says nothing more is aborted once its idle time is up.
  EXPECT_EQ(a.next(), buildAbort());
  EXPECT_TRUE(a.closedByPeer());
}

TEST_F(DicomScpServerTest, AnUnwritableFolderAnswersOutOfResources) {
  auto server = started();
  RawSender sender(*server->boundPort());
  sender.send(associateRq());
  ASSERT_TRUE(sender.next().has_value());
  // The folder goes and a file stands in its place.
  QDir(incoming_).removeRecursively();
  QFile blocker(incoming_);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  sender.send(pdata(pdv(true, true, storeCommand(QByteArray("5.5\0", 4)))) + pdata(pdv(false, true, "DATA")));
  const auto response = sender.next();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(statusOf(*response), 0xA700);
  // The association goes on: an echo is still answered.
  QByteArray echo = le16(0) + le16(0x0100) + le32(2) + le16(0x0030) + le16(0) + le16(0x0110) + le32(2) + le16(4);
  sender.send(pdata(pdv(true, true, echo)));
  const auto echoed = sender.next();
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(statusOf(*echoed), 0x0000);
  EXPECT_TRUE(echoed->contains(QByteArray("1.2.840.10008.1.1\0", 18)));
}

TEST_F(DicomScpServerTest, AnObjectCutOffLeavesNoPartFile) {
  auto server = started();
  {
    RawSender sender(*server->boundPort());
    sender.send(associateRq());
    ASSERT_TRUE(sender.next().has_value());
    sender.send(pdata(pdv(true, true, storeCommand(QByteArray("7.7\0", 4)))) + pdata(pdv(false, false, "HALF")));
    ASSERT_TRUE(
        test::waitUntil([&] { return QFile::exists(QDir(incoming_).filePath(QStringLiteral("7.7.dcm.part"))); }, 10s));
  }
  EXPECT_TRUE(test::waitUntil([&] { return incomingFiles().isEmpty(); }, 10s));
}

}  // namespace
}  // namespace qiv
