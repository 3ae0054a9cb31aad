/*
 * Reads and writes the byte layouts of the DICOM network protocol and the header of a DICOM file,
 * without doing any input or output itself. An association request is parsed, its contexts are
 * negotiated, and the result goes into the accept message. Later P-DATA payloads are split into
 * fragments, whose command bytes parseCommand() reads once the caller has them together, and the
 * reply is built and cut to the peer's size limit. PDU and item headers are big-endian, while
 * command elements and file meta elements are little-endian. Malformed lengths throw
 * DicomProtocolException before the bytes behind them are read.
 */
#include "data/capture/dicom/dicom_protocol.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <span>

namespace qiv {

namespace {

// These four readers check no bounds; the caller must have made sure that 2 or 4 bytes exist at
// `at`. The offset need not be aligned.
quint16 be16(QByteArrayView b, qint64 at) { return qFromBigEndian<quint16>(b.data() + at); }
quint32 be32(QByteArrayView b, qint64 at) { return qFromBigEndian<quint32>(b.data() + at); }
quint16 le16(QByteArrayView b, qint64 at) { return qFromLittleEndian<quint16>(b.data() + at); }
quint32 le32(QByteArrayView b, qint64 at) { return qFromLittleEndian<quint32>(b.data() + at); }

void appendBe16(QByteArray& out, quint16 v) {
  char b[2];
  qToBigEndian(v, b);
  out.append(b, 2);
}
void appendBe32(QByteArray& out, quint32 v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}
void appendLe16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}
void appendLe32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

// ASCII, a byte above 127 read as the replacement character.
QString ascii(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (char c : bytes) text.append(uchar(c) > 127 ? QChar(0xFFFD) : QChar(uchar(c)));
  return text;
}

// Reads a fixed 16-byte field, so the caller must have checked that it is there. The padding
// around the title is trimmed.
QString readAe(QByteArrayView bytes, qint64 offset) {
  const QString title = ascii(bytes.sliced(offset, 16)).trimmed();
  // An AE title is echoed into the answer: one that ASCII cannot carry is
  // a malformed request.
  if (title.contains(QChar(0xFFFD))) throw DicomProtocolException(QStringLiteral("AE title is not ASCII"));
  return title;
}

// UIDs arrive padded at the end with NUL or a space. Both are stripped, since the padded text
// would not equal the constants it is compared with.
QString readUid(QByteArrayView bytes, qint64 offset, qint64 length) {
  QByteArrayView v = bytes.sliced(offset, length);
  while (!v.isEmpty() && (v.back() == '\0' || v.back() == ' ')) v.chop(1);
  return ascii(v);
}

// Always 16 bytes: a longer title is cut, a shorter one filled with spaces. "STORE" becomes 5
// letters and 11 spaces.
QByteArray aeBytes(const QString& title) {
  QByteArray out = title.left(16).toLatin1();
  out.append(QByteArray(16 - out.size(), ' '));
  return out;
}

// Pads to an even length with one NUL: a UID of 17 characters takes 18 bytes. readUid() removes
// the padding again.
QByteArray uidBytes(const QString& uid) {
  QByteArray out = uid.toLatin1();
  if (out.size() % 2) out.append('\0');
  return out;
}

// An association item: type, a zero byte, a 2-byte big-endian length that counts only `bytes`,
// then the bytes. Items nest by passing one result as the content of another.
QByteArray item(quint8 type, QByteArrayView bytes) {
  QByteArray out;
  out.append(char(type)).append('\0');
  appendBe16(out, quint16(bytes.size()));
  out.append(bytes);
  return out;
}

// A command element in group 0000. Implicit form writes no type code, just tag, 4-byte length and
// value, so the header takes 8 bytes.
void implicitElement(QByteArray& out, quint16 element, QByteArrayView value) {
  appendLe16(out, 0x0000);
  appendLe16(out, element);
  appendLe32(out, quint32(value.size()));
  out.append(value);
}

QByteArray us(quint16 v) {
  QByteArray out;
  appendLe16(out, v);
  return out;
}

// A file meta element in group 0002 with its type written out. The listed types take two zero
// bytes and a 4-byte length, the others a 2-byte length: a 2-byte "OB" value needs 12 + 2 bytes,
// an 18-byte "UI" value 8 + 18.
void explicitElement(QByteArray& out, quint16 element, const char* vr, QByteArrayView value) {
  appendLe16(out, 0x0002);
  appendLe16(out, element);
  out.append(vr, 2);
  const QByteArrayView v(vr, 2);
  if (v == "OB" || v == "OW" || v == "SQ" || v == "UN" || v == "UT") {
    out.append('\0').append('\0');
    appendLe32(out, quint32(value.size()));
  } else {
    appendLe16(out, quint16(value.size()));
  }
  out.append(value);
}

}  // namespace

// The length field counts the payload only, not the 6 bytes in front of it.
QByteArray buildPdu(quint8 type, QByteArrayView payload) {
  QByteArray out;
  out.reserve(6 + payload.size());
  out.append(char(type)).append('\0');
  appendBe32(out, quint32(payload.size()));
  out.append(payload);
  return out;
}

AssociateRequest parseAssociateRequest(QByteArrayView payload) {
  // The fixed part is 68 bytes and the variable items start right behind it. This check also
  // covers the two title reads at 4 and 20.
  if (payload.size() < 68) throw DicomProtocolException(QStringLiteral("A-ASSOCIATE-RQ too short"));
  AssociateRequest request;
  request.calledAe = readAe(payload, 4);
  request.callingAe = readAe(payload, 20);
  qint64 at = 68;
  while (payload.size() - at >= 4) {
    const quint8 type = quint8(payload[at]);
    const qint64 length = be16(payload, at + 2);
    const qint64 end = at + 4 + length;
    // Checked before the item is looked into. At offset 68 with length 17 an item ends at 89, so a
    // payload of 88 bytes is refused.
    if (end > payload.size()) {
      throw DicomProtocolException(QStringLiteral("item 0x%1 overruns the PDU").arg(type, 0, 16));
    }
    // The context's id and three further bytes come before its sub-items, hence the minimum length
    // of 4 and the start at `at + 8`.
    if (type == 0x20 && length >= 4) {
      PresentationContextRq context;
      context.id = quint8(payload[at + 4]);
      bool hasAbstract = false;
      qint64 sub = at + 8;
      while (end - sub >= 4) {
        const quint8 subType = quint8(payload[sub]);
        const qint64 subLength = be16(payload, sub + 2);
        if (sub + 4 + subLength > end) throw DicomProtocolException(QStringLiteral("sub-item overruns its context"));
        if (subType == 0x30) {
          context.abstractSyntax = readUid(payload, sub + 4, subLength);
          hasAbstract = true;
        } else if (subType == 0x40) {
          context.transferSyntaxes.append(readUid(payload, sub + 4, subLength));
        }
        sub += 4 + subLength;
      }
      // A context that names no abstract syntax is dropped here and so gets no entry in the
      // answer.
      if (hasAbstract) request.contexts.push_back(std::move(context));
    } else if (type == 0x50) {
      qint64 sub = at + 4;
      while (end - sub >= 4) {
        const quint8 subType = quint8(payload[sub]);
        const qint64 subLength = be16(payload, sub + 2);
        if (sub + 4 + subLength > end) throw DicomProtocolException(QStringLiteral("sub-item overruns its user data"));
        if (subType == 0x51 && subLength == 4) request.maxPduLength = qFromBigEndian<quint32>(payload.data() + sub + 4);
        sub += 4 + subLength;
      }
    }
    // Moves by the declared length, so item types not handled above are skipped.
    at = end;
  }
  return request;
}

// The UID must go beyond the root; the bare root names no storage class.
bool isStorageSopClass(const QString& uid) {
  return uid.startsWith(QLatin1String(dicom_ul::kStorageRoot)) &&
         uid.size() > qsizetype(strlen(dicom_ul::kStorageRoot));
}

// Gives one answer per requested context, in the same order and with the same id. A context starts
// as refused with 4, changes to 3 if its abstract syntax is not served, and to 0 once a transfer
// syntax matches.
std::vector<PresentationContextAc> negotiate(const AssociateRequest& request) {
  static const char* const kUncompressed[] = {dicom_ul::kImplicitLittle, dicom_ul::kExplicitLittle};
  static const char* const kStorable[] = {dicom_ul::kImplicitLittle, dicom_ul::kExplicitLittle, dicom_ul::kRle,
                                          dicom_ul::kJpegBaseline, dicom_ul::kJpegExtended};
  std::vector<PresentationContextAc> out;
  for (const auto& context : request.contexts) {
    PresentationContextAc ac{context.id, 4, std::nullopt, context.abstractSyntax};
    std::span<const char* const> ours;
    if (context.abstractSyntax == QLatin1String(dicom_ul::kVerification)) ours = kUncompressed;
    else if (isStorageSopClass(context.abstractSyntax)) ours = kStorable;
    else ac.result = 3;
    // Our order decides, not the peer's: a storage context offering JPEG baseline and then
    // explicit little endian gets the latter, as it stands earlier in kStorable. For an unknown
    // class `ours` is empty and the loop does nothing.
    for (const char* offered : ours) {
      if (context.transferSyntaxes.contains(QLatin1String(offered))) {
        ac.result = 0;
        ac.transferSyntax = QString::fromLatin1(offered);
        break;
      }
    }
    out.push_back(std::move(ac));
  }
  return out;
}

QByteArray buildAssociateAccept(const AssociateRequest& request, const std::vector<PresentationContextAc>& accepted) {
  QByteArray payload;
  appendBe16(payload, 1);
  appendBe16(payload, 0);
  payload.append(aeBytes(request.calledAe));
  payload.append(aeBytes(request.callingAe));
  payload.append(QByteArray(32, '\0'));
  payload.append(item(0x10, uidBytes(QString::fromLatin1(dicom_ul::kApplicationContext))));
  for (const auto& context : accepted) {
    QByteArray body;
    body.append(char(context.id)).append('\0').append(char(context.result)).append('\0');
    // A refused context has no transfer syntax, but its item is still written, with implicit
    // little endian filled in.
    body.append(item(0x40, uidBytes(context.transferSyntax.value_or(QString::fromLatin1(dicom_ul::kImplicitLittle)))));
    payload.append(item(0x21, body));
  }
  QByteArray user;
  QByteArray maxLength;
  // Our own receive limit, told to the peer. The peer's limit is in request.maxPduLength and is
  // for buildPDataTf().
  appendBe32(maxLength, dicom_ul::kMaxPduLength);
  user.append(item(0x51, maxLength));
  user.append(item(0x52, uidBytes(QString::fromLatin1(dicom_ul::kImplementationClassUid))));
  user.append(item(0x55, QByteArray(dicom_ul::kImplementationVersion)));
  payload.append(item(0x50, user));
  return buildPdu(dicom_ul::associateAc, payload);
}

QByteArray buildAssociateReject(quint8 result, quint8 source, quint8 reason) {
  QByteArray payload;
  payload.append('\0').append(char(result)).append(char(source)).append(char(reason));
  return buildPdu(dicom_ul::associateRj, payload);
}

QByteArray buildReleaseResponse() { return buildPdu(dicom_ul::releaseRp, QByteArray(4, '\0')); }

// The size is given because the literal starts with a NUL and would otherwise be read as empty.
QByteArray buildAbort() { return buildPdu(dicom_ul::aAbort, QByteArray("\0\0\2\0", 4)); }

std::vector<Pdv> parsePDataTf(QByteArrayView payload) {
  std::vector<Pdv> out;
  qint64 at = 0;
  while (payload.size() - at >= 6) {
    const qint64 length = be32(payload, at);
    // The length counts the context id and control byte too, so it is at least 2. A length of 10
    // means 8 data bytes, and the next fragment starts 14 bytes on.
    if (length < 2 || at + 4 + length > payload.size()) {
      throw DicomProtocolException(QStringLiteral("PDV length %1 overruns the PDU").arg(length));
    }
    const quint8 control = quint8(payload[at + 5]);
    out.push_back(
        Pdv{quint8(payload[at + 4]), (control & 1) != 0, (control & 2) != 0, payload.sliced(at + 6, length - 2)});
    at += 4 + length;
  }
  return out;
}

QByteArray buildPDataTf(quint8 contextId, QByteArrayView commandBytes, quint32 peerMaxPduLength) {
  // A PDV item spends 6 bytes on its length, context and control header.
  constexpr qint64 kPdvHead = 6;
  // The peer's limit covers the PDU payload, header included. With a limit of 56 each piece is 50
  // bytes, so a command of 80 bytes goes out as 50 and 30. A limit of 0 means none, and everything
  // goes in one piece. At least 1 byte per piece keeps the loop moving for tiny limits.
  const qint64 piece = peerMaxPduLength == 0 ? std::max<qint64>(commandBytes.size(), 1)
                                             : std::max<qint64>(qint64(peerMaxPduLength) - kPdvHead, 1);
  QByteArray out;
  qint64 at = 0;
  // Runs at least once, so an empty command still yields one fragment marked as last.
  do {
    const QByteArrayView part = commandBytes.sliced(at, std::min(piece, commandBytes.size() - at));
    at += part.size();
    QByteArray payload;
    appendBe32(payload, quint32(part.size() + 2));
    // A command fragment; the last one says so.
    payload.append(char(contextId)).append(at >= commandBytes.size() ? '\x03' : '\x01');
    payload.append(part);
    out.append(buildPdu(dicom_ul::pDataTf, payload));
  } while (at < commandBytes.size());
  return out;
}

DicomCommand parseCommand(QByteArrayView bytes) {
  DicomCommand command;
  std::optional<quint16> field;
  std::optional<quint16> dataSetType;
  qint64 at = 0;
  while (bytes.size() - at >= 8) {
    const quint16 group = le16(bytes, at);
    const quint16 element = le16(bytes, at + 2);
    const quint32 length = le32(bytes, at + 4);
    // Compared in 64 bits, so a huge length cannot wrap around and pass. The all-ones value, which
    // stands for an undefined length, is refused as well.
    if (length == 0xFFFFFFFFu || at + 8 + qint64(length) > bytes.size()) {
      throw DicomProtocolException(QStringLiteral("command element (%1,%2) overruns").arg(group).arg(element));
    }
    const QByteArrayView value = bytes.sliced(at + 8, length);
    // Called only for the elements read as numbers below, so a short value in another element does
    // no harm.
    const auto number = [&]() -> quint16 {
      if (value.size() < 2) {
        throw DicomProtocolException(QStringLiteral("command element (%1,%2) too short").arg(group).arg(element));
      }
      return le16(value, 0);
    };
    if (group == 0x0000) {
      switch (element) {
        case 0x0002: command.affectedSopClassUid = readUid(value, 0, value.size()); break;
        case 0x1000: command.affectedSopInstanceUid = readUid(value, 0, value.size()); break;
        case 0x0100: field = number(); break;
        case 0x0110: command.messageId = number(); break;
        case 0x0800: dataSetType = number(); break;
        default: break;
      }
    }
    at += 8 + qint64(length);
  }
  if (!field) throw DicomProtocolException(QStringLiteral("command set has no CommandField (0000,0100)"));
  command.commandField = *field;
  // 0x0101 is the value for "no data set". A missing element is read the same way, so the caller
  // does not wait for data that was not announced.
  command.hasDataSet = dataSetType.value_or(0x0101) != 0x0101;
  return command;
}

QByteArray buildResponseCommand(const QString& sopClassUid, const std::optional<QString>& sopInstanceUid,
                                quint16 commandField, quint16 messageId, quint16 status) {
  QByteArray body;
  implicitElement(body, 0x0002, uidBytes(sopClassUid));
  implicitElement(body, 0x0100, us(commandField));
  implicitElement(body, 0x0120, us(messageId));
  // A response carries no data set; parseCommand() reads this same value as that.
  implicitElement(body, 0x0800, us(0x0101));
  implicitElement(body, 0x0900, us(status));
  if (sopInstanceUid) implicitElement(body, 0x1000, uidBytes(*sopInstanceUid));
  QByteArray length;
  // The group length counts the bytes after its own element, so the body has to be built first.
  // With an 18-byte class UID and no instance UID the body is 26 + 4 × 10 = 66 bytes, and the
  // whole command 12 + 66 = 78.
  appendLe32(length, quint32(body.size()));
  QByteArray out;
  implicitElement(out, 0x0000, length);
  out.append(body);
  return out;
}

QByteArray buildPart10Header(const QString& sopClassUid, const QString& sopInstanceUid,
                             const QString& transferSyntaxUid) {
  QByteArray meta;
  explicitElement(meta, 0x0001, "OB", QByteArray("\0\1", 2));
  explicitElement(meta, 0x0002, "UI", uidBytes(sopClassUid));
  explicitElement(meta, 0x0003, "UI", uidBytes(sopInstanceUid));
  explicitElement(meta, 0x0010, "UI", uidBytes(transferSyntaxUid));
  explicitElement(meta, 0x0012, "UI", uidBytes(QString::fromLatin1(dicom_ul::kImplementationClassUid)));
  QByteArray out(128, '\0');
  out.append("DICM");
  QByteArray length;
  // Counts the meta elements behind this one, so a reader can find where the data set begins. That
  // is why they are collected in `meta` first.
  appendLe32(length, quint32(meta.size()));
  explicitElement(out, 0x0000, "UL", length);
  out.append(meta);
  return out;
}

// The data set is appended byte for byte, so it must already be encoded in `transferSyntaxUid`,
// normally the syntax accepted for its context.
QByteArray buildPart10File(QByteArrayView dataSet, const QString& sopClassUid, const QString& sopInstanceUid,
                           const QString& transferSyntaxUid) {
  QByteArray out = buildPart10Header(sopClassUid, sopInstanceUid, transferSyntaxUid);
  out.append(dataSet);
  return out;
}

}  // namespace qiv
