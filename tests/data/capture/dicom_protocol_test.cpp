/*
 * Checks DICOM message parsing, negotiation and building against bytes laid out by hand. Requests
 * made by the two helpers below go through parseAssociateRequest, the result goes to negotiate,
 * and both feed buildAssociateAccept, so the first test covers the whole path. The parsers take
 * payloads without the 6-byte PDU header, while the association and P-DATA builders return PDUs
 * that include it. PDU fields are big endian; command elements and the file's meta group are
 * little endian, so the be and le helpers can't be swapped.
 */
#include "data/capture/dicom/dicom_protocol.h"

#include "dicom_bytes.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QtEndian>

namespace qiv {
namespace {

using namespace dicom_test;

// The fixed part is 2 + 2 + 16 + 16 + 32 = 68 bytes, and the items start right after it.
// leftJustified pads but does not cut, so a title over 16 bytes would shift everything behind it.
QByteArray requestPayload(const QByteArray& called, const QByteArray& calling, const QByteArray& items) {
  QByteArray p = be16(1) + be16(0);
  p += called.leftJustified(16, ' ') + calling.leftJustified(16, ' ');
  p += QByteArray(32, '\0');
  return p + items;
}

QByteArray context(quint8 id, const QByteArray& abstractSyntax, const QList<QByteArray>& syntaxes) {
  QByteArray body = QByteArray(1, char(id)) + QByteArray(3, '\0');
  // Tests for null, not empty: QByteArray() leaves the abstract syntax sub-item out, while an
  // empty but non-null array would still write one of length 0.
  if (!abstractSyntax.isNull()) body += item(0x30, abstractSyntax);
  for (const auto& s : syntaxes) body += item(0x40, s);
  return item(0x20, body);
}

TEST(DicomProtocolTest, NegotiatesInTheReceiversOrder) {
  const QByteArray payload =
      requestPayload("QIV", "MODALITY",
                     item(0x10, "1.2.840.10008.3.1.1.1") +
                         context(1, "1.2.840.10008.5.1.4.1.1.1", {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2"}) +
                         context(3, "1.2.840.10008.1.1", {"1.2.840.10008.1.2.4.50"}) +
                         context(5, QByteArray(), {"1.2.840.10008.1.2"}) +
                         context(7, QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26), {"1.2.840.10008.1.2.1"}) +
                         item(0x50, QByteArray("\x51\x00\x00\x02xx", 6)));
  const AssociateRequest request = parseAssociateRequest(payload);
  EXPECT_EQ(request.calledAe, QStringLiteral("QIV"));
  EXPECT_EQ(request.callingAe, QStringLiteral("MODALITY"));
  ASSERT_EQ(request.contexts.size(), 3u);  // the context without an abstract syntax is dropped
  // Index 2 is context id 7, since id 5 was dropped. Its UID was sent as 25 characters plus a
  // padding NUL, which must be gone after parsing.
  EXPECT_EQ(request.contexts[2].abstractSyntax, QStringLiteral("1.2.840.10008.5.1.4.1.1.7"));
  const auto accepted = negotiate(request);
  EXPECT_EQ(accepted[0].result, 0);
  // The sender listed explicit little endian first, yet implicit is taken. Context 7 offers
  // explicit alone and gets it.
  EXPECT_EQ(accepted[0].transferSyntax, QStringLiteral("1.2.840.10008.1.2"));
  EXPECT_EQ(accepted[1].result, 4);
  EXPECT_EQ(accepted[1].transferSyntax, std::nullopt);
  EXPECT_EQ(accepted[2].transferSyntax, QStringLiteral("1.2.840.10008.1.2.1"));

  // The accept, byte for byte: header, titles echoed with their padding,
  // the application context, the contexts (the refused one with the
  // placeholder), the user information.
  const QByteArray ac = buildAssociateAccept(request, accepted);
  QByteArray expected = be16(1) + be16(0) + QByteArray("QIV") + QByteArray(13, ' ') + QByteArray("MODALITY") +
                        QByteArray(8, ' ') + QByteArray(32, '\0');
  // UIDs go out at even length: the 17 characters of 1.2.840.10008.1.2 become 18 with a NUL, and
  // the item length counts that NUL.
  const auto uid = [](QByteArray u) { return u.size() % 2 ? u + '\0' : u; };
  expected += item(0x10, uid("1.2.840.10008.3.1.1.1"));
  // Bytes after the id are reserved, result, reserved. Ids are echoed from the request, so the
  // answers run 1, 3, 7 with no entry for the dropped 5.
  expected += item(0x21, QByteArray("\x01\x00\x00\x00", 4) + item(0x40, uid("1.2.840.10008.1.2")));
  expected += item(0x21, QByteArray("\x03\x00\x04\x00", 4) + item(0x40, uid("1.2.840.10008.1.2")));
  expected += item(0x21, QByteArray("\x07\x00\x00\x00", 4) + item(0x40, uid("1.2.840.10008.1.2.1")));
  expected += item(
      0x50, item(0x51, be32(16384)) + item(0x52, uid(dicom_ul::kImplementationClassUid)) + item(0x55, "QIV_DENTAL_1"));
  // The 32-bit length counts only what follows the 6-byte header.
  EXPECT_EQ(ac, QByteArray("\x02\x00", 2) + be32(quint32(expected.size())) + expected);

  EXPECT_EQ(buildAssociateReject(1, 1, 7), QByteArray("\x03\x00\x00\x00\x00\x04\x00\x01\x01\x07", 10));
  EXPECT_EQ(buildReleaseResponse(), QByteArray("\x06\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10));
  EXPECT_EQ(buildAbort(), QByteArray("\x07\x00\x00\x00\x00\x04\x00\x00\x02\x00", 10));
}

TEST(DicomProtocolTest, NegotiatesStorageAndVerificationOnly) {
  const char* const implicit = "1.2.840.10008.1.2";
  const char* const rle = "1.2.840.10008.1.2.5";
  // A null taken means no transfer syntax is chosen. Result 3 refuses the abstract syntax and 4
  // the transfer syntaxes: a query class gets 3 even with implicit on offer, and RLE is accepted
  // for storage but gets 4 for verification.
  const struct {
    const char* abstractSyntax;
    QList<QByteArray> offered;
    int result;
    const char* taken;
  } cases[] = {
      {"1.2.840.10008.5.1.4.1.1.1.3", {rle, implicit}, 0, implicit},  // uncompressed first
      {"1.2.840.10008.5.1.4.1.1.1.3", {rle}, 0, rle},
      {"1.2.840.10008.5.1.4.1.1.1", {"1.2.840.10008.1.2.4.50"}, 0, "1.2.840.10008.1.2.4.50"},
      {"1.2.840.10008.5.1.4.1.1.1", {"1.2.840.10008.1.2.4.51"}, 0, "1.2.840.10008.1.2.4.51"},
      {"1.2.840.10008.5.1.4.1.1.1", {"1.2.840.10008.1.2.4.70"}, 4, nullptr},  // not decoded here
      {"1.2.840.10008.5.1.4.1.1.1", {"1.2.840.10008.1.2.1.99"}, 4, nullptr},  // deflate
      {"1.2.840.10008.5.1.4.1.1.1", {"1.2.840.10008.1.2.2"}, 4, nullptr},     // big endian
      {"1.2.840.10008.1.1", {rle}, 4, nullptr},
      {"1.2.840.10008.1.1", {implicit}, 0, implicit},
      {"1.2.840.10008.5.1.4.1.2.2.1", {implicit}, 3, nullptr},  // a query
      {"1.2.840.10008.5.1.4.1.1.", {implicit}, 3, nullptr},
      {"1.2.840.10008.3.1.1.1", {implicit}, 3, nullptr},
      {"9.9.9", {implicit}, 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.abstractSyntax) + " " + c.offered.join(' ').toStdString());
    // A fresh request with a single context, filled in directly so that only negotiate is under
    // test.
    AssociateRequest request;
    QStringList offered;
    for (const QByteArray& ts : c.offered) offered << QString::fromLatin1(ts);
    request.contexts.push_back({1, QString::fromLatin1(c.abstractSyntax), offered});
    const auto answer = negotiate(request);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].result, c.result);
    EXPECT_EQ(answer[0].transferSyntax, c.taken ? std::optional(QString::fromLatin1(c.taken)) : std::nullopt);
  }
}

TEST(DicomProtocolTest, RefusesMalformedMessages) {
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"short request", [] { parseAssociateRequest(QByteArray(67, '\0')); }, "A-ASSOCIATE-RQ too short"},
      {"item past the end", [] { parseAssociateRequest(requestPayload("A", "B", QByteArray("\x20\x00\x00\x40", 4))); },
       "item 0x20 overruns the PDU"},
      {"sub-item past its context",
       [] {
         // The outer item's length is right, so only the inner check can fail: the sub-item claims
         // 9 bytes and 3 follow.
         parseAssociateRequest(requestPayload(
             "A", "B", item(0x20, QByteArray("\x01\0\0\0", 4) + QByteArray("\x30\x00\x00\x09", 4) + "abc")));
       },
       "sub-item overruns its context"},
      {"PDV of length 1", [] { parsePDataTf(be32(1) + QByteArray("\x01\x03", 2)); }, "PDV length 1 overruns the PDU"},
      {"PDV past the end", [] { parsePDataTf(be32(9) + QByteArray("\x01\x03xx", 4)); },
       "PDV length 9 overruns the PDU"},
      {"command of undefined length", [] { parseCommand(le16(0) + le16(0x0100) + le32(0xFFFFFFFF) + le16(1)); },
       "command element (0,256) overruns"},
      {"command past the end", [] { parseCommand(le16(0) + le16(0x0002) + le32(40) + "1.2"); },
       "command element (0,2) overruns"},
      {"no command field", [] { parseCommand(le16(0) + le16(0x0110) + le32(2) + le16(7)); },
       "command set has no CommandField (0000,0100)"},
      {"AE title outside ASCII", [] { parseAssociateRequest(requestPayload("QIV\xc3\xa9", "B", QByteArray())); },
       "AE title is not ASCII"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (const DicomProtocolException& e) {
      // The text is compared exactly, including its number formats: element 0x0100 is reported as
      // 256, but item types appear in hex.
      EXPECT_EQ(e.text(), QString::fromLatin1(c.message)) << c.name;
      EXPECT_EQ(e.toString(), QStringLiteral("DicomProtocolException: ") + QString::fromLatin1(c.message));
    }
  }
}

TEST(DicomProtocolTest, CommandSets) {
  // Five stray bytes at the end are too few for an 8-byte element header and must not make parsing
  // fail. With no 0x0800 element, the command counts as having no data set.
  const QByteArray echo = le16(0) + le16(0x0100) + le32(2) + le16(0x0030) + le16(0) + le16(0x0110) + le32(2) + le16(9) +
                          QByteArray("\x01\x02\x03\x04\x05", 5);
  const DicomCommand parsed = parseCommand(echo);
  EXPECT_EQ(parsed.commandField, 0x0030);
  EXPECT_EQ(parsed.messageId, 9);
  EXPECT_FALSE(parsed.hasDataSet);
  EXPECT_EQ(parsed.affectedSopClassUid, std::nullopt);

  // Here 0x0800 holds 0x0000, so a data set follows; 0x0101 would mean none. The group 8 element
  // in the middle must be stepped over by its length for the instance UID after it to be found.
  // NUL and space padding are both trimmed.
  const QByteArray store = le16(0) + le16(0x0002) + le32(4) + QByteArray("1.2\0", 4) + le16(0) + le16(0x0100) +
                           le32(2) + le16(0x0001) + le16(0) + le16(0x0800) + le32(2) + le16(0x0000) + le16(8) +
                           le16(0x0010) + le32(2) + "xx" + le16(0) + le16(0x1000) + le32(6) + "1.2.3 ";
  const DicomCommand storeCommand = parseCommand(store);
  EXPECT_TRUE(storeCommand.hasDataSet);
  EXPECT_EQ(storeCommand.affectedSopClassUid, QStringLiteral("1.2"));
  EXPECT_EQ(storeCommand.affectedSopInstanceUid, QStringLiteral("1.2.3"));

  const QByteArray response = buildResponseCommand(QStringLiteral("1.2.840.10008.1.1"), std::nullopt, 0x8030, 9, 0);
  const QByteArray body = le16(0) + le16(0x0002) + le32(18) + QByteArray("1.2.840.10008.1.1\0", 18) + le16(0) +
                          le16(0x0100) + le32(2) + le16(0x8030) + le16(0) + le16(0x0120) + le32(2) + le16(9) + le16(0) +
                          le16(0x0800) + le32(2) + le16(0x0101) + le16(0) + le16(0x0900) + le32(2) + le16(0);
  // The group length leaves out its own 12 bytes: 26 for the padded UID element plus four elements
  // of 10 gives 66. The absent instance UID adds no element.
  EXPECT_EQ(response, le16(0) + le16(0) + le32(4) + le32(quint32(body.size())) + body);
  // The PDV length 4 covers context id, control byte and two data bytes; the PDU length 8 adds the
  // PDV's own length field. Control 0x03 sets the command and last-fragment bits.
  EXPECT_EQ(buildPDataTf(3, "ab"), QByteArray("\x04\x00", 2) + be32(8) + be32(4) + QByteArray("\x03\x03", 2) + "ab");
}

TEST(DicomProtocolTest, Part10HeaderCountsItsMetaGroup) {
  const QByteArray file =
      buildPart10File("DATA", QStringLiteral("1.2.3"), QStringLiteral("1.2.345"), QStringLiteral("1.2.840.10008.1.2"));
  EXPECT_TRUE(file.startsWith(QByteArray(128, '\0') + "DICM"));
  // The value sits behind the 128-byte preamble, the 4 bytes of DICM and an 8-byte element header,
  // at 140 to 143. Counting therefore starts at 144 and stops before the 4 bytes of DATA.
  const quint32 groupLength = qFromLittleEndian<quint32>(file.constData() + 132 + 8);
  // Everything after the group length element up to the data set.
  EXPECT_EQ(qsizetype(groupLength), file.size() - 144 - 4);
  EXPECT_TRUE(file.endsWith("DATA"));
  EXPECT_TRUE(file.contains(QByteArray("1.2.3\0", 6)));
  // OB has a longer header than UI or UL: two reserved bytes, then a 32-bit length, here 2.
  EXPECT_TRUE(file.contains(QByteArray("\x02\x00\x01\x00OB\x00\x00\x02\x00\x00\x00\x00\x01", 14)));
}

}  // namespace
}  // namespace qiv
