#pragma once

#include <QByteArray>
#include <QtEndian>

namespace qiv::dicom_test {

inline QByteArray be16(quint16 v) {
  QByteArray b(2, '\0');
  qToBigEndian(v, b.data());
  return b;
}
inline QByteArray be32(quint32 v) {
  QByteArray b(4, '\0');
  qToBigEndian(v, b.data());
  return b;
}
inline QByteArray le16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
inline QByteArray le32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
// An item or sub-item of an association PDU: type, reserved, 16-bit length.
inline QByteArray item(quint8 type, const QByteArray& body) {
  return QByteArray(1, char(type)) + '\0' + be16(quint16(body.size())) + body;
}

}  // namespace qiv::dicom_test
