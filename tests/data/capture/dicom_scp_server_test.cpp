#include "data/capture/dicom/dicom_scp_server.h"
#include "core/imaging/dicom/dicom_dataset.h"
#include "data/capture/dicom/dicom_protocol.h"

#include "dicom_bytes.h"
#include "support/backend/run_task.h"
#include "support/dcmtk_dump.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/test_time.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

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
  return test::runDcmtkTool(tool, arguments, output);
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

TEST_F(DicomScpServerTest, StoresWhatStorescuSendsUnderTheNegotiatedSyntax) {
  if (!haveDcmtk()) GTEST_SKIP() << "DCMTK's tools are not installed";
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  EXPECT_EQ(run(QStringLiteral("echoscu"), {QStringLiteral("-aet"), QStringLiteral("TESTSCU"), QStringLiteral("-aec"),
                                            QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), port(*server)}),
            0);
  EXPECT_EQ(run(QStringLiteral("echoscu"), {QStringLiteral("--repeat"), QStringLiteral("5"), QStringLiteral("-aec"),
                                            QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), port(*server)}),
            0);

  // Within a context the receiver prefers implicit little endian whatever
  // the sender's order (explicit big endian is not taken); compressed films
  // the app decodes come as they are, others find no context.
  const char* const implicit = "1.2.840.10008.1.2";
  const struct {
    const char* fixture;
    QStringList options;
    const char* storedAs;                                           // none: refused
  } sends[] = {{"native_u12_hb11.dcm", {}, "1.2.840.10008.1.2.1"},  // its own syntax has a context of its own
               {"native_rgb.dcm", {QStringLiteral("-xi")}, implicit},
               {"native_s12.dcm", {QStringLiteral("-xb")}, implicit},
               {"rle_u12.dcm", {QStringLiteral("-xr")}, "1.2.840.10008.1.2.5"},
               {"jpeg_baseline_u8.dcm", {QStringLiteral("-xy")}, "1.2.840.10008.1.2.4.50"},
               {"jpeg_extended_u12.dcm", {QStringLiteral("-xx")}, "1.2.840.10008.1.2.4.51"},
               // Deflate is refused; the film comes uncompressed.
               {"native_u12_hb15.dcm", {QStringLiteral("-xd")}, implicit},
               // JPEG lossless is not decoded here: no context for it.
               {"jpeg_lossless_u12.dcm", {QStringLiteral("-xs")}, nullptr},
               {"rle_u12.dcm", {QStringLiteral("-xd")}, nullptr}};
  for (const auto& send : sends) {
    SCOPED_TRACE(std::string(send.fixture) + " " + send.options.join(u' ').toStdString());
    const qsizetype before = announced.size();
    QString output;
    const int code =
        run(QStringLiteral("storescu"),
            send.options + QStringList{QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                                       port(*server), fixturePath(send.fixture)},
            &output);
    if (!send.storedAs) {
      EXPECT_NE(code, 0) << output.toStdString();
      EXPECT_EQ(announced.size(), before);
      continue;
    }
    EXPECT_EQ(code, 0) << output.toStdString();
    ASSERT_TRUE(announced.size() > before || announced.wait(int(test::safetyNet(10s).count())));
    const QString path = announced.back().at(0).toString();
    EXPECT_TRUE(path.startsWith(incoming_));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".dcm")));
    // The stored film is the sent one, meta group aside: every element,
    // and the pixels byte for byte.
    const test::DcmtkDump sent = test::dcmtkDump(fixturePath(send.fixture), dir_.path());
    const test::DcmtkDump stored = test::dcmtkDump(path, dir_.path());
    EXPECT_EQ(stored.exitCode, 0);
    EXPECT_EQ(stored.transferSyntax, QLatin1String(send.storedAs));
    ASSERT_TRUE(sent.elements.join(u'\n').contains(QStringLiteral("PixelData")));
    EXPECT_EQ(stored.elements, sent.elements);
    ASSERT_FALSE(sent.binaries.isEmpty());
    ASSERT_EQ(stored.binaries.size(), sent.binaries.size());
    for (qsizetype i = 0; i < sent.binaries.size(); ++i) {
      EXPECT_EQ(stored.binaries[i].size(), sent.binaries[i].size());
      EXPECT_EQ(QCryptographicHash::hash(stored.binaries[i], QCryptographicHash::Sha1).toHex(),
                QCryptographicHash::hash(sent.binaries[i], QCryptographicHash::Sha1).toHex());
    }
  }
  EXPECT_EQ(announced.size(), 7);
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
  bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
  bool closedWithin(std::chrono::milliseconds limit) {
    return closed() || socket_.waitForDisconnected(int(limit.count()));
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

constexpr const char* kCr = "1.2.840.10008.5.1.4.1.1.1";
constexpr const char* kImplicit = "1.2.840.10008.1.2";

struct Proposal {
  quint8 id;
  QByteArray abstractSyntax;
  QList<QByteArray> transferSyntaxes;
};
QByteArray uid(QByteArray u) { return u.size() % 2 ? u + '\0' : u; }
QByteArray associateRq(const char* called = "QIV_SCP", const QList<Proposal>& proposals = {{1, kCr, {kImplicit}}}) {
  QByteArray payload("\x00\x01\x00\x00", 4);
  payload +=
      QByteArray(called).leftJustified(16, ' ') + QByteArray("RAW").leftJustified(16, ' ') + QByteArray(32, '\0');
  payload += item(0x10, "1.2.840.10008.3.1.1.1");
  for (const Proposal& p : proposals) {
    QByteArray body = QByteArray(1, char(p.id)) + QByteArray(3, '\0') + item(0x30, uid(p.abstractSyntax));
    for (const QByteArray& ts : p.transferSyntaxes) body += item(0x40, uid(ts));
    payload += item(0x20, body);
  }
  return buildPdu(dicom_ul::associateRq, payload);
}
QByteArray pdv(bool command, bool last, const QByteArray& data, quint8 context = 1) {
  return be32(quint32(data.size() + 2)) + char(context) + char((command ? 1 : 0) | (last ? 2 : 0)) + data;
}
QByteArray pdata(const QByteArray& pdvs) { return buildPdu(dicom_ul::pDataTf, pdvs); }
QByteArray commandElement(quint16 element, const QByteArray& value) {
  return le16(0) + le16(element) + le32(quint32(value.size())) + value;
}
QByteArray command(quint16 field, quint16 messageId, bool dataSet, const QByteArray& sopClass = kCr,
                   const std::optional<QByteArray>& instance = std::nullopt) {
  QByteArray c;
  if (!sopClass.isEmpty()) c += commandElement(0x0002, uid(sopClass));
  c += commandElement(0x0100, le16(field)) + commandElement(0x0110, le16(messageId)) +
       commandElement(0x0800, le16(dataSet ? 0x0000 : 0x0101));
  if (instance) c += commandElement(0x1000, *instance);
  return c;
}
QByteArray storeCommand(const std::optional<QByteArray>& instance, quint16 messageId = 1) {
  return command(0x0001, messageId, true, kCr, instance);
}
QByteArray echoCommand(quint16 messageId) { return command(0x0030, messageId, false, QByteArray()); }
quint16 statusOf(const QByteArray& pdu) {
  const qsizetype at = pdu.indexOf(le16(0) + le16(0x0900) + le32(2));
  return at < 0 ? 0xFFFF : qFromLittleEndian<quint16>(pdu.constData() + at + 8);
}
quint16 commandFieldOf(const QByteArray& pdu) {
  const qsizetype at = pdu.indexOf(le16(0) + le16(0x0100) + le32(2));
  return at < 0 ? 0xFFFF : qFromLittleEndian<quint16>(pdu.constData() + at + 8);
}
// The result of each presentation context of an A-ASSOCIATE-AC, by id.
QMap<int, int> contextResults(const QByteArray& ac) {
  QMap<int, int> out;
  qsizetype at = 6 + 68;
  while (at + 4 <= ac.size()) {
    const quint8 type = quint8(ac[at]);
    const int length = qFromBigEndian<quint16>(ac.constData() + at + 2);
    if (type == 0x21) out.insert(quint8(ac[at + 4]), quint8(ac[at + 6]));
    at += 4 + length;
  }
  return out;
}
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A Part 10 file as the standard lays it out, written out here element by
// element: preamble, "DICM", the meta group in explicit little endian.
QByteArray expectedPart10(const QByteArray& sopInstance, const QByteArray& dataSet) {
  const auto ui = [](quint16 element, const QByteArray& value) {
    return le16(2) + le16(element) + QByteArray("UI") + le16(quint16(uid(value).size())) + uid(value);
  };
  const QByteArray meta = le16(2) + le16(1) + QByteArray("OB") + QByteArray(2, '\0') + le32(2) +
                          QByteArray("\x00\x01", 2) + ui(2, kCr) + ui(3, sopInstance) + ui(0x10, kImplicit) +
                          ui(0x12, "2.25.297261438218573937283146802741293157.1");
  return QByteArray(128, '\0') + "DICM" + le16(2) + le16(0) + QByteArray("UL") + le16(4) + le32(quint32(meta.size())) +
         meta + dataSet;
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
  const QString firstPath = announced.at(0).at(0).toString();
  EXPECT_EQ(readAll(firstPath), expectedPart10("1.2.3", "DATASET!"));
  // The same UID again is kept beside the first, which stays as it was.
  sender.send(pdata(pdv(true, true, storeCommand(QByteArray("1.2.3\0", 6), 9))) + pdata(pdv(false, true, "NEW!")));
  ASSERT_TRUE(sender.next().has_value());
  ASSERT_TRUE(test::waitUntil([&] { return announced.size() == 6; }, 10s));
  EXPECT_EQ(QFileInfo(announced.at(5).at(0).toString()).fileName(), QStringLiteral("1.2.3~2.dcm"));
  EXPECT_EQ(readAll(announced.at(5).at(0).toString()), expectedPart10("1.2.3", "NEW!"));
  EXPECT_EQ(readAll(firstPath), expectedPart10("1.2.3", "DATASET!"));
  // Release: answered, and the connection ends.
  sender.send(buildPdu(dicom_ul::releaseRq, QByteArray(4, '\0')));
  EXPECT_EQ(sender.next().value_or(QByteArray()), buildReleaseResponse());
  EXPECT_TRUE(sender.closedByPeer());
}

TEST_F(DicomScpServerTest, TwoSendersOfOneUidAtOnceEachKeepTheirOwnFile) {
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  RawSender a(*server->boundPort()), b(*server->boundPort());
  for (RawSender* s : {&a, &b}) {
    s->send(associateRq());
    ASSERT_EQ(s->next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  }
  // Both objects are under way before either ends.
  a.send(pdata(pdv(true, true, storeCommand(QByteArray("4.4\0", 4)))) + pdata(pdv(false, false, "AAAA")));
  b.send(pdata(pdv(true, true, storeCommand(QByteArray("4.4\0", 4)))) + pdata(pdv(false, false, "BBBB")));
  ASSERT_TRUE(test::waitUntil([&] { return incomingFiles().filter(QStringLiteral(".part")).size() == 2; }, 10s))
      << incomingFiles().join(u' ').toStdString();
  a.send(pdata(pdv(false, true, "aaaa")));
  const auto first = a.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(statusOf(*first), 0x0000);
  b.send(pdata(pdv(false, true, "bbbb")));
  const auto second = b.next();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(statusOf(*second), 0x0000);
  ASSERT_TRUE(test::waitUntil([&] { return announced.size() == 2; }, 10s));
  EXPECT_EQ(readAll(announced.at(0).at(0).toString()), expectedPart10("4.4", "AAAAaaaa"));
  EXPECT_EQ(readAll(announced.at(1).at(0).toString()), expectedPart10("4.4", "BBBBbbbb"));
  EXPECT_EQ(incomingFiles(), (QStringList{QStringLiteral("4.4.dcm"), QStringLiteral("4.4~2.dcm")}));
}

TEST_F(DicomScpServerTest, AbortsOnWhatBreaksTheProtocol) {
  DicomScpLimits limits;
  limits.maxPduBytes = 4096;
  limits.maxCommandBytes = 512;
  limits.maxFileBytes = 400;  // the meta group takes about 200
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
      {"an object over the limit", true,
       pdata(pdv(true, true, storeCommand(QByteArray("9.9\0", 4)))) + pdata(pdv(false, false, QByteArray(300, 'd')))},
      {"a new command before the object ended", true,
       pdata(pdv(true, true, storeCommand(QByteArray("8.8\0", 4)))) + pdata(pdv(false, false, "HALF")) +
           pdata(pdv(true, true, echoCommand(2)))},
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
  // What was half received went with its association.
  EXPECT_TRUE(test::waitUntil([&] { return incomingFiles().isEmpty(); }, 10s))
      << incomingFiles().join(u' ').toStdString();
}

TEST_F(DicomScpServerTest, NegotiatesAndStoresOnlyStorage) {
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  RawSender sender(*server->boundPort());
  const QByteArray find = "1.2.840.10008.5.1.4.1.2.2.1";  // study root query
  sender.send(associateRq("QIV_SCP", {{1, kCr, {kImplicit}},
                                      {3, find, {kImplicit}},
                                      {5, "1.2.3.4.5.6", {kImplicit}},
                                      {7, kCr, {"1.2.840.10008.1.2.2"}},
                                      {9, kCr, {"1.2.840.10008.1.2.1.99"}},
                                      {11, "1.2.840.10008.1.1", {kImplicit}}}));
  const auto ac = sender.next();
  ASSERT_TRUE(ac.has_value());
  ASSERT_EQ(ac->at(0), char(dicom_ul::associateAc));
  // Accepted, abstract syntax not supported, transfer syntaxes not supported.
  EXPECT_EQ(contextResults(*ac), (QMap<int, int>{{1, 0}, {3, 3}, {5, 3}, {7, 4}, {9, 4}, {11, 0}}));

  const struct {
    const char* name;
    QByteArray request;
    quint16 field, status;
  } refused[] = {
      {"a C-FIND on its refused context", pdata(pdv(true, true, command(0x0020, 2, true, find), 3)), 0x8020, 0x0211},
      {"a C-STORE on a refused context", pdata(pdv(true, true, storeCommand(QByteArray("6.1\0", 4), 3), 7)), 0x8001,
       0x0122},
      {"a C-FIND on a storage context", pdata(pdv(true, true, command(0x0020, 4, true, find))), 0x8020, 0x0211},
      {"a C-STORE of a query class", pdata(pdv(true, true, command(0x0001, 5, true, find, QByteArray("6.2\0", 4)))),
       0x8001, 0x0122},
      {"a C-STORE naming a made-up class",
       pdata(pdv(true, true, command(0x0001, 6, true, "1.2.3.4.5.6", QByteArray("6.3\0", 4)))), 0x8001, 0x0122},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const quint8 context = quint8(r.request.at(10));
    sender.send(r.request + pdata(pdv(false, false, "(0010,0010)", context)) +
                pdata(pdv(false, true, "QUERY", context)));
    const auto answer = sender.next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(commandFieldOf(*answer), r.field);
    EXPECT_EQ(statusOf(*answer), r.status);
  }
  // The association goes on: an echo on the verification context and a
  // store on the accepted one are served.
  sender.send(pdata(pdv(true, true, echoCommand(7), 11)));
  const auto echoed = sender.next();
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(statusOf(*echoed), 0x0000);
  sender.send(pdata(pdv(true, true, storeCommand(QByteArray("6.4\0", 4), 8))) + pdata(pdv(false, true, "FILM")));
  const auto stored = sender.next();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(statusOf(*stored), 0x0000);
  ASSERT_TRUE(test::waitUntil([&] { return announced.size() == 1; }, 10s));
  EXPECT_EQ(incomingFiles(), QStringList{QStringLiteral("6.4.dcm")});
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
  RawSender a(*server->boundPort()), b(*server->boundPort());
  for (RawSender* s : {&a, &b}) {
    s->send(associateRq());
    ASSERT_EQ(s->next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  }
  // The third is told at once, before it says a word.
  RawSender c(*server->boundPort());
  EXPECT_EQ(c.next(), buildAssociateReject(2, 3, 2));
  EXPECT_TRUE(c.closedByPeer());
  // A sender that says nothing more is aborted once its idle time is up.
  EXPECT_EQ(a.next(), buildAbort());
  EXPECT_TRUE(a.closedByPeer());
}

TEST_F(DicomScpServerTest, ConnectionsOverTheLimitAreRefusedAsTheyCome) {
  DicomScpLimits limits;
  limits.associationRequestMs = 600000;  // the idle ones in the slots stay
  auto server = started(limits);
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  const auto count = [&](QAbstractSocket::SocketState state) {
    return int(std::count_if(idle.begin(), idle.end(), [&](const auto& s) { return s->state() == state; }));
  };
  // In bursts of 25, which the system's queue of connections holds whole.
  while (idle.size() < 300) {
    for (int i = 0; i < 25; ++i) {
      auto socket = std::make_unique<QTcpSocket>();
      socket->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(*server->boundPort()));
      idle.push_back(std::move(socket));
    }
    // Eight hold the slots; every other one is closed by the receiver.
    const int over = int(idle.size()) - limits.maxAssociations;
    ASSERT_TRUE(test::waitUntil([&] { return count(QAbstractSocket::UnconnectedState) == over; }, 20s))
        << count(QAbstractSocket::UnconnectedState) << " closed, " << count(QAbstractSocket::ConnectedState)
        << " open of " << idle.size();
  }
  EXPECT_EQ(count(QAbstractSocket::ConnectedState), 8);
  int toldWhy = 0;
  for (const auto& s : idle) toldWhy += s->readAll() == buildAssociateReject(2, 3, 2) ? 1 : 0;
  EXPECT_EQ(toldWhy, 292);
  // Once they go, a sender is served.
  idle.clear();
  ASSERT_TRUE(test::waitUntil(
      [&] {
        RawSender sender(*server->boundPort());
        sender.send(associateRq());
        return sender.next().value_or(QByteArray(1, '\0')).at(0) == char(dicom_ul::associateAc);
      },
      10s));
}

TEST_F(DicomScpServerTest, TricklingPeersLoseTheirSlotsAtTheirDeadlines) {
  DicomScpLimits limits;
  limits.associationRequestMs = 300;
  limits.pduMs = 300;
  limits.idleMs = 600000;
  auto server = started(limits);
  // A byte at a time, paced by the receiver's own answer: none comes until
  // the deadline closes the connection.
  const auto trickle = [](RawSender& sender, const QByteArray& bytes) {
    for (char byte : bytes) {
      sender.send(QByteArray(1, byte));
      if (sender.closedWithin(test::safetyNet(20ms))) return true;
    }
    return false;
  };
  std::vector<std::unique_ptr<RawSender>> requests;
  for (int i = 0; i < limits.maxAssociations; ++i)
    requests.push_back(std::make_unique<RawSender>(*server->boundPort()));
  // All eight trickle their requests side by side: long ones, proposing
  // every storage class there is.
  QList<Proposal> many;
  for (int i = 0; i < 60; ++i)
    many.append({quint8(2 * i + 1), "1.2.840.10008.5.1.4.1.1." + QByteArray::number(i), {kImplicit}});
  const QByteArray request = associateRq("QIV_SCP", many);
  const auto closed = [&] {
    return int(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r->closed(); }));
  };
  for (qsizetype at = 0; at < request.size() && closed() < int(requests.size()); ++at) {
    for (const auto& r : requests)
      if (!r->closed()) r->send(request.mid(at, 1));
    test::waitUntil([&] { return closed() == int(requests.size()); }, 20ms);
  }
  EXPECT_EQ(closed(), int(requests.size()));
  // Associated, then a P-DATA-TF a byte at a time: aborted.
  RawSender pdu(*server->boundPort());
  pdu.send(associateRq());
  ASSERT_EQ(pdu.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  const QByteArray data = pdata(pdv(true, true, echoCommand(1)));
  EXPECT_TRUE(trickle(pdu, data + data + data + data));
  // The slots are free again.
  RawSender sender(*server->boundPort());
  sender.send(associateRq());
  EXPECT_EQ(sender.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
}

// The receiver's deadlines on a clock the test moves: a deadline comes when
// the clock is moved past it, never by waiting.
class MovedClock final : public DicomScpClock {
 public:
  quint64 arm(QObject* context, qint64 ms, std::function<void()> fire) override {
    std::lock_guard lock(mutex_);
    armed_.emplace(++last_, Armed{now_ + ms, context, std::move(fire)});
    return last_;
  }
  void disarm(quint64 id) override {
    std::lock_guard lock(mutex_);
    armed_.erase(id);
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by.count();
    for (auto it = armed_.begin(); it != armed_.end();) {
      if (it->second.dueMs > now_) {
        ++it;
        continue;
      }
      QMetaObject::invokeMethod(it->second.context, std::move(it->second.fire), Qt::QueuedConnection);
      it = armed_.erase(it);
    }
  }

 private:
  struct Armed {
    qint64 dueMs;
    QObject* context;
    std::function<void()> fire;
  };
  std::mutex mutex_;
  qint64 now_ = 0;
  quint64 last_ = 0;
  std::map<quint64, Armed> armed_;
};

// A peer that sends P-DATA-TF PDUs carrying nothing, whole or a byte at a
// time, makes no progress: its slot goes at the PDU deadline from the first
// byte, which neither the empty PDUs nor their bytes push back.
TEST_F(DicomScpServerTest, EmptyPdusHoldNoSlotPastThePduDeadline) {
  auto clock = std::make_shared<MovedClock>();
  DicomScpLimits limits;  // 30 s for a PDU, 60 s between PDUs
  limits.clock = clock;
  limits.maxAssociations = 2;
  auto server = started(limits);
  const QByteArray empty = pdata(QByteArray());
  constexpr auto kStep = std::chrono::seconds(1);
  for (const bool byBytes : {false, true}) {
    SCOPED_TRACE(byBytes ? "a byte at a time" : "whole empty PDUs");
    RawSender peer(*server->boundPort());
    peer.send(associateRq());
    ASSERT_EQ(peer.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
    // A second sender's echo answered: the receiver has read what came before it.
    RawSender witness(*server->boundPort());
    witness.send(associateRq("QIV_SCP", {{1, "1.2.840.10008.1.1", {kImplicit}}}));
    ASSERT_EQ(witness.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
    quint16 echoes = 0;
    const auto readSoFar = [&] {
      witness.send(pdata(pdv(true, true, echoCommand(++echoes))));
      return witness.next().has_value();
    };
    qint64 sent = 0;
    const auto sendNext = [&] {
      peer.send(byBytes ? empty.mid(sent % empty.size(), 1) : empty);
      ++sent;
      return readSoFar();
    };
    ASSERT_TRUE(sendNext());
    for (auto moved = kStep; moved < std::chrono::milliseconds(limits.pduMs); moved += kStep) {
      clock->advance(kStep);
      ASSERT_TRUE(sendNext());
      ASSERT_FALSE(peer.closedWithin(std::chrono::milliseconds(0))) << "closed before its deadline";
    }
    clock->advance(kStep);
    EXPECT_TRUE(peer.closedWithin(test::safetyNet(10s))) << sent << " pieces sent, the slot still held";
    witness.send(buildPdu(dicom_ul::releaseRq, QByteArray(4, '\0')));
    EXPECT_TRUE(witness.closedByPeer());
  }
  // Both slots are free.
  RawSender a(*server->boundPort()), b(*server->boundPort());
  a.send(associateRq());
  b.send(associateRq());
  EXPECT_EQ(a.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  EXPECT_EQ(b.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
}

// Floods echo requests from a thread of its own and reads no answer, until
// the receiver drops it (true) or it has sent `limit` bytes (false).
class Flooder {
 public:
  Flooder(int port, qint64 limit) {
    thread_ = std::thread([this, port, limit] { dropped_ = run(port, limit); });
  }
  ~Flooder() { join(); }
  bool join() {
    if (thread_.joinable()) thread_.join();
    return dropped_;
  }
  qint64 sent() const { return sent_; }

 private:
  bool run(int port, qint64 limit) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto wait = test::safetyNet(30s);
    timeval timeout{long(wait.count() / 1000), 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return false;
    }
    QByteArray flood = associateRq("QIV_SCP", {{1, "1.2.840.10008.1.1", {kImplicit}}});
    QByteArray echoes;
    for (int i = 0; i < 100; ++i) echoes += pdv(true, true, echoCommand(quint16(i)));
    const QByteArray burst = pdata(echoes);
    bool dropped = false;
    while (sent_ < limit) {
      if (flood.isEmpty()) flood = burst;
      const ssize_t n = ::send(fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL);
      if (n < 0) {
        dropped = errno == EPIPE || errno == ECONNRESET;
        break;
      }
      sent_ += n;
      flood.remove(0, n);
    }
    ::close(fd);
    return dropped;
  }

  std::thread thread_;
  std::atomic<qint64> sent_{0};
  bool dropped_ = false;
};

TEST_F(DicomScpServerTest, APeerThatReadsNoAnswersIsDroppedWhileOthersAreServed) {
  if (!haveDcmtk()) GTEST_SKIP() << "DCMTK's tools are not installed";
  DicomScpLimits limits;
  limits.idleMs = 500;  // how long answers may wait unread
  auto server = started(limits);
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  Flooder flooder(*server->boundPort(), qint64(256) << 20);
  // storescu is served beside it, within its run's limit.
  QString output;
  EXPECT_EQ(run(QStringLiteral("storescu"),
                {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), port(*server),
                 fixturePath("native_u12_hb11.dcm")},
                &output),
            0)
      << output.toStdString();
  EXPECT_TRUE(announced.size() == 1 || announced.wait(int(test::safetyNet(10s).count())));
  EXPECT_TRUE(flooder.join()) << flooder.sent() << " bytes sent and never dropped";
  EXPECT_GT(flooder.sent(), limits.pauseAtUnreadBytes);
}

// Zeros deflate best as runs of the byte before: the run strategy writes the
// same longest matches as the slowest level without its search (1 s instead
// of 3.3 s for the bomb below).
// A raw deflate stream of `size` zeros (a whole number of megabytes). One
// megabyte is deflated once and ended by a full flush, which leaves the
// stream byte-aligned with no history, so each further megabyte deflates to
// the same bytes: the stream is those bytes repeated and an empty final
// block, without deflating half a gigabyte (a second of processor time).
QByteArray deflatedZeros(qint64 size) {
  constexpr qint64 kMegabyte = qint64(1) << 20;
  EXPECT_EQ(size % kMegabyte, 0);
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_RLE), Z_OK);
  const QByteArray zeros(kMegabyte, '\0');
  const auto deflated = [&stream](const QByteArray& in, int flush) {
    QByteArray out;
    char chunk[1 << 16];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    stream.avail_in = uInt(in.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(chunk);
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
  };
  const QByteArray megabyte = deflated(zeros, Z_FULL_FLUSH);
  // The claim the repetition rests on: the next megabyte comes out the same.
  EXPECT_EQ(deflated(zeros, Z_FULL_FLUSH), megabyte);
  QByteArray out = megabyte.repeated(qsizetype(size / kMegabyte));
  out += deflated(QByteArray(), Z_FINISH);
  deflateEnd(&stream);
  return out;
}

TEST_F(DicomScpServerTest, AnObjectCannotChooseItsOwnSyntaxNorInflateBeyondAFilm) {
  // Half a gigabyte and a bit of zeros, deflated to about 600 KB.
  const QByteArray bomb = deflatedZeros(kMaxFilmFileBytes + (qint64(64) << 20));
  ASSERT_LT(bomb.size(), 2 << 20);
  // As a file of its own (a watched folder, a pick): the reader stops
  // inflating at the film limit.
  const QByteArray file = buildPart10Header(kCr, "1.9", "1.2.840.10008.1.2.1.99") + bomb;
  EXPECT_FALSE(DicomDataset::parse(file).has_value());

  // Pushed on an implicit context behind a meta group of its own that names
  // deflate: stored under the negotiated syntax, without that group.
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  RawSender sender(*server->boundPort());
  sender.send(associateRq());
  ASSERT_EQ(sender.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  const QByteArray ownMeta = le16(2) + le16(0x10) + QByteArray("UI") + le16(22) + uid("1.2.840.10008.1.2.1.99");
  const QByteArray ownLength = le16(2) + le16(0) + QByteArray("UL") + le16(4) + le32(quint32(ownMeta.size()));
  const QByteArray dataSet = le16(0x0010) + le16(0x0010) + le32(4) + QByteArray("DOE^");
  const QByteArray pushed = ownLength + ownMeta + dataSet;
  QByteArray pdus = pdata(pdv(true, true, storeCommand(QByteArray("1.8\0", 4))));
  // In pieces that cut the elements of its meta group.
  qsizetype at = 0;
  for (; at + 5 < pushed.size(); at += 5) pdus += pdata(pdv(false, false, pushed.mid(at, 5)));
  pdus += pdata(pdv(false, true, pushed.mid(at)));
  sender.send(pdus);
  const auto answer = sender.next();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(statusOf(*answer), 0x0000);
  ASSERT_TRUE(announced.size() == 1 || announced.wait(int(test::safetyNet(10s).count())));
  const QByteArray stored = readAll(announced.at(0).at(0).toString());
  EXPECT_EQ(stored, expectedPart10("1.8", dataSet));
  const auto set = DicomDataset::parse(stored);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->transferSyntax(), QLatin1String(kImplicit));
  EXPECT_EQ(set->string(0x00100010), QStringLiteral("DOE^"));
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
    ASSERT_TRUE(test::waitUntil([&] { return incomingFiles().filter(QStringLiteral(".part")).size() == 1; }, 10s));
  }
  EXPECT_TRUE(test::waitUntil([&] { return incomingFiles().isEmpty(); }, 10s));
}

TEST_F(DicomScpServerTest, LeftoversOfAKilledProcessAreSweptAtStart) {
  QDir().mkpath(incoming_);
  for (const char* name : {"1.2.3.dcm.part", "4.5.AbCdEf.part"}) {
    QFile leftover(QDir(incoming_).filePath(QLatin1String(name)));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("HALF");
  }
  QFile film(QDir(incoming_).filePath(QStringLiteral("6.7.dcm")));
  ASSERT_TRUE(film.open(QIODevice::WriteOnly));
  film.close();
  auto server = started();
  EXPECT_EQ(incomingFiles(), QStringList{QStringLiteral("6.7.dcm")});
}

// File names come from the sender's UID whatever it holds: a UID longer than
// the standard allows is named by its head and a hash of the whole (two
// that share their head stay apart), and a name Windows keeps for a device
// (CON, NUL, COM1, whatever follows its first dot) or one that would hide
// the file is prefixed. Each is stored and announced under its own name.
TEST_F(DicomScpServerTest, UidsOfAnyLengthAndReservedNamesGetSafeNamesOfTheirOwn) {
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  RawSender sender(*server->boundPort());
  sender.send(associateRq());
  ASSERT_EQ(sender.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  const QByteArray head = QByteArray("1.2.").repeated(25);  // 100 characters
  const QList<QByteArray> uids{head + "1.1",        head + "2.2",           QByteArray("CON"),
                               QByteArray("nul.5"), QByteArray("COM1.2.3"), QByteArray("..")};
  QByteArray all;
  quint16 id = 1;
  for (const QByteArray& u : uids)
    all += pdata(pdv(true, true, storeCommand(uid(u), id++))) + pdata(pdv(false, true, "DATA"));
  sender.send(all);
  for (qsizetype i = 0; i < uids.size(); ++i) {
    const auto response = sender.next();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(statusOf(*response), 0x0000);
  }
  ASSERT_TRUE(announced.size() >= uids.size() || test::waitUntil([&] { return announced.size() >= uids.size(); }, 10s));
  QStringList names;
  for (const auto& signal : announced) names.append(QFileInfo(signal.at(0).toString()).fileName());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(names[i].startsWith(QString::fromLatin1(head.left(40)) + u'-')) << names[i].toStdString();
    EXPECT_LE(names[i].size(), 80);
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(names.mid(2), (QStringList{QStringLiteral("_CON.dcm"), QStringLiteral("_nul.5.dcm"),
                                       QStringLiteral("_COM1.2.3.dcm"), QStringLiteral("_...dcm")}));
  EXPECT_EQ(incomingFiles().size(), uids.size());
}

// A peer that takes P-DATA-TF PDUs of at most 32 bytes gets its answers in
// fragments that fit, which together make the whole answer.
TEST_F(DicomScpServerTest, AnswersKeepToThePeersMaximumPduLength) {
  auto server = started();
  RawSender sender(*server->boundPort());
  constexpr quint32 kPeerMax = 32;
  const QByteArray rq = associateRq();
  sender.send(buildPdu(dicom_ul::associateRq, rq.mid(6) + item(0x50, item(0x51, be32(kPeerMax)))));
  ASSERT_EQ(sender.next().value_or(QByteArray(1, '\0')).at(0), char(dicom_ul::associateAc));
  for (const QByteArray& command : {echoCommand(3), storeCommand(uid("9.9.9"), 4)}) {
    QByteArray sent = pdata(pdv(true, true, command));
    if (command.contains(uid("9.9.9"))) sent += pdata(pdv(false, true, "DATA"));
    sender.send(sent);
    QByteArray answer;
    bool last = false;
    int pdus = 0;
    while (!last) {
      const auto pdu = sender.next();
      ASSERT_TRUE(pdu.has_value());
      ASSERT_EQ(pdu->at(0), char(dicom_ul::pDataTf));
      EXPECT_LE(qFromBigEndian<quint32>(pdu->constData() + 2), kPeerMax);
      ++pdus;
      for (const Pdv& p : parsePDataTf(QByteArrayView(*pdu).sliced(6))) {
        EXPECT_TRUE(p.isCommand);
        answer += p.data.toByteArray();
        last = last || p.isLast;
      }
    }
    EXPECT_GT(pdus, 1);
    EXPECT_EQ(statusOf(pdata(pdv(true, true, answer))), 0x0000);
    EXPECT_EQ(commandFieldOf(pdata(pdv(true, true, answer))), command.contains(uid("9.9.9")) ? 0x8001 : 0x8030);
  }
}

// An association still running when the receiver is disposed of: an object
// it ends afterwards is refused (the sender keeps its copy) and leaves no
// file nobody would be told of.
TEST_F(DicomScpServerTest, AnObjectEndingAfterTheReceiverWentIsRefused) {
  auto server = started();
  QSignalSpy announced(server.get(), &DicomScpServer::imageReceived);
  RawSender sender(*server->boundPort());
  sender.send(associateRq());
  ASSERT_TRUE(sender.next().has_value());
  sender.send(pdata(pdv(true, true, storeCommand(uid("3.3.3")))) + pdata(pdv(false, false, "HALF")));
  ASSERT_TRUE(test::waitUntil([&] { return incomingFiles().filter(QStringLiteral(".part")).size() == 1; }, 10s));
  test::runTask(server->dispose(), test::safetyNet(10s));
  sender.send(pdata(pdv(false, true, "DONE")));
  const auto response = sender.next();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(statusOf(*response), 0xA700);
  EXPECT_TRUE(test::waitUntil([&] { return incomingFiles().isEmpty(); }, 10s))
      << incomingFiles().join(u' ').toStdString();
  test::settleEvents();
  EXPECT_TRUE(announced.isEmpty());
}

// A deflated data set inflates to about the image it declares: one that
// declares 10 x 10 pixels and unfolds into 64 MB is refused, far below the
// film limit; one that declares a 32 MB image is read whole.
TEST_F(DicomScpServerTest, ADeflatedDataSetInflatesOnlyToTheImageItDeclares) {
  const auto us = [](quint16 element, quint16 value) {
    return le16(0x0028) + le16(element) + QByteArray("US") + le16(2) + le16(value);
  };
  const auto dataSet = [&](quint16 rows, quint16 columns, qint64 pixelMegabytes) {
    const QByteArray elements = us(0x0002, 1) + us(0x0010, rows) + us(0x0011, columns) + us(0x0100, 16) + le16(0x7FE0) +
                                le16(0x0010) + QByteArray("OW") + le16(0) + le32(quint32(pixelMegabytes << 20));
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_RLE), Z_OK);
    const auto deflated = [&stream](const QByteArray& in, int flush) {
      QByteArray out;
      char chunk[1 << 16];
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
      stream.avail_in = uInt(in.size());
      do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        deflate(&stream, flush);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
      } while (stream.avail_out == 0);
      return out;
    };
    QByteArray out = deflated(elements, Z_FULL_FLUSH);
    // After a full flush each megabyte of zeros deflates to the same bytes.
    const QByteArray megabyte = deflated(QByteArray(1 << 20, '\0'), Z_FULL_FLUSH);
    EXPECT_EQ(deflated(QByteArray(1 << 20, '\0'), Z_FULL_FLUSH), megabyte);
    out += megabyte.repeated(qsizetype(pixelMegabytes));
    out += deflated(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    return buildPart10Header(kCr, "1.9", "1.2.840.10008.1.2.1.99") + out;
  };
  EXPECT_FALSE(DicomDataset::parse(dataSet(10, 10, 64)).has_value()) << "inflated far past its 200 bytes of image";
  const auto whole = DicomDataset::parse(dataSet(4096, 4096, 32));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->integer(0x00280010), 4096);
  const auto pixels = whole->bytes(0x7FE00010);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->size(), qint64(32) << 20);
}

}  // namespace
}  // namespace qiv
