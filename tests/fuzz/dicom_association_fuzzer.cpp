// The DICOM receiver's message readers under libFuzzer: the bytes are read as
// a sender's stream of PDUs, each handed to the reader the receiver uses for
// its type, commands gathered from their fragments as an association does.
// Refusals (DicomProtocolException) are the expected answers; nothing may
// crash, trip a sanitizer or read past the bytes.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R dicom_association_fuzz). By hand:
//   build/<preset>/tests/qiv_dicom_association_fuzzer -runs=1000000 <empty folder> tests/fuzz/dicom_association_seeds

#include "data/capture/dicom/dicom_protocol.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QByteArray command;
  qsizetype at = 0;
  while (bytes.size() - at >= 6) {
    const qint64 length = qFromBigEndian<quint32>(bytes.data() + at + 2);
    if (length > bytes.size() - at - 6) break;
    const quint8 type = quint8(bytes[at]);
    const QByteArrayView payload = bytes.sliced(at + 6, length);
    at += 6 + length;
    try {
      if (type == qiv::dicom_ul::associateRq) {
        const auto request = qiv::parseAssociateRequest(payload);
        qiv::buildAssociateAccept(request, qiv::negotiate(request));
      } else if (type == qiv::dicom_ul::pDataTf) {
        for (const auto& pdv : qiv::parsePDataTf(payload)) {
          if (!pdv.isCommand) continue;
          command.append(pdv.data);
          if (!pdv.isLast) continue;
          const auto parsed = qiv::parseCommand(command);
          command.clear();
          qiv::buildResponseCommand(parsed.affectedSopClassUid.value_or(QString()), parsed.affectedSopInstanceUid,
                                    0x8001, parsed.messageId, 0);
        }
      }
    } catch (const qiv::DicomProtocolException&) {
      command.clear();
    }
  }
  return 0;
}
