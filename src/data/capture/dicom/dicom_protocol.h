#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The bytes of a DICOM storage conversation: upper-layer PDUs, presentation
// context negotiation, C-ECHO and C-STORE command sets and the Part 10 file a
// received object is kept in. Pure: bytes in, values or bytes out; malformed
// input throws DicomProtocolException.
namespace dicom_ul {

inline constexpr const char* kImplicitLittle = "1.2.840.10008.1.2";
inline constexpr const char* kExplicitLittle = "1.2.840.10008.1.2.1";
inline constexpr const char* kApplicationContext = "1.2.840.10008.3.1.1.1";
inline constexpr const char* kVerification = "1.2.840.10008.1.1";
inline constexpr const char* kComputedRadiography = "1.2.840.10008.5.1.4.1.1.1";
// Every storage SOP class of the standard lies under this root.
inline constexpr const char* kStorageRoot = "1.2.840.10008.5.1.4.1.1.";
// Encapsulated syntaxes the app's own reader decodes: a film pushed in one
// of them is stored as it came.
inline constexpr const char* kRle = "1.2.840.10008.1.2.5";
inline constexpr const char* kJpegBaseline = "1.2.840.10008.1.2.4.50";
inline constexpr const char* kJpegExtended = "1.2.840.10008.1.2.4.51";
// The project's UID root (a UUID-derived 2.25 root needs no registration).
inline constexpr const char* kUidRoot = "2.25.297261438218573937283146802741293157";
inline constexpr const char* kImplementationClassUid = "2.25.297261438218573937283146802741293157.1";
inline constexpr const char* kImplementationVersion = "QIV_DENTAL_1";
inline constexpr int kMaxPduLength = 16384;

enum PduType : quint8 {
  associateRq = 1,
  associateAc = 2,
  associateRj = 3,
  pDataTf = 4,
  releaseRq = 5,
  releaseRp = 6,
  aAbort = 7
};

}  // namespace dicom_ul

class DicomProtocolException : public AppException {
 public:
  explicit DicomProtocolException(QString message) : AppException(std::move(message)) {}
  QString toString() const { return QStringLiteral("DicomProtocolException: ") + text(); }
};

struct PresentationContextRq {
  quint8 id = 0;
  QString abstractSyntax;
  QStringList transferSyntaxes;
};

struct AssociateRequest {
  QString calledAe;
  QString callingAe;
  std::vector<PresentationContextRq> contexts;
  // The most a P-DATA-TF PDU sent to the peer may hold (its length field);
  // 0: the peer sets no limit.
  quint32 maxPduLength = 0;
};

struct PresentationContextAc {
  quint8 id = 0;
  // 0 acceptance, 3 abstract syntax not supported, 4 transfer syntaxes not supported
  quint8 result = 0;
  std::optional<QString> transferSyntax;
  QString abstractSyntax;
};

struct Pdv {
  quint8 contextId = 0;
  bool isCommand = false;
  bool isLast = false;
  QByteArrayView data;
};

struct DicomCommand {
  quint16 commandField = 0;
  quint16 messageId = 0;
  std::optional<QString> affectedSopClassUid;
  std::optional<QString> affectedSopInstanceUid;
  bool hasDataSet = false;
};

// Whether objects of the class are kept: the standard's storage classes.
bool isStorageSopClass(const QString& uid);

QByteArray buildPdu(quint8 type, QByteArrayView payload);
AssociateRequest parseAssociateRequest(QByteArrayView payload);
// Verification in an uncompressed syntax; storage classes in an uncompressed
// syntax or one the reader decodes, taken in the receiver's order; any other
// abstract syntax refused.
std::vector<PresentationContextAc> negotiate(const AssociateRequest& request);
QByteArray buildAssociateAccept(const AssociateRequest& request, const std::vector<PresentationContextAc>& accepted);
// result 1 permanent / 2 transient; source 1 user / 3 provider (presentation);
// reason as the source defines it.
QByteArray buildAssociateReject(quint8 result, quint8 source, quint8 reason);
QByteArray buildReleaseResponse();
QByteArray buildAbort();
std::vector<Pdv> parsePDataTf(QByteArrayView payload);
// A command in one P-DATA-TF PDU, or in as many as the peer's maximum PDU
// length asks for (0: no limit), each fragment a PDV of its own.
QByteArray buildPDataTf(quint8 contextId, QByteArrayView commandBytes, quint32 peerMaxPduLength = 0);
DicomCommand parseCommand(QByteArrayView bytes);
QByteArray buildResponseCommand(const QString& sopClassUid, const std::optional<QString>& sopInstanceUid,
                                quint16 commandField, quint16 messageId, quint16 status);
// Preamble and file meta group: a received data set follows it byte for byte.
QByteArray buildPart10Header(const QString& sopClassUid, const QString& sopInstanceUid,
                             const QString& transferSyntaxUid);
QByteArray buildPart10File(QByteArrayView dataSet, const QString& sopClassUid, const QString& sopInstanceUid,
                           const QString& transferSyntaxUid);

}  // namespace qiv
