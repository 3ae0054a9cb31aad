#pragma once

// A small writer of DICOM test files, element by element, in explicit VR
// little or big endian (Part 10 with its meta group, or the bare data set),
// for the films DCMTK's tools then convert and decode as the reference.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <vector>

namespace qiv::test {

class DicomWriter {
 public:
  explicit DicomWriter(bool bigEndian = false) : big_(bigEndian) {}

  DicomWriter& text(quint16 group, quint16 element, const char* vr, const QByteArray& value) {
    QByteArray padded = value;
    if (padded.size() % 2) padded.append(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
    return raw(group, element, vr, padded);
  }
  DicomWriter& us(quint16 group, quint16 element, std::vector<quint16> values) {
    QByteArray bytes;
    for (quint16 v : values) appendWord(bytes, v);
    return raw(group, element, "US", bytes);
  }
  // 16-bit words (OW), in the data set's byte order.
  DicomWriter& words(quint16 group, quint16 element, const std::vector<std::uint16_t>& values) {
    QByteArray bytes;
    bytes.reserve(qsizetype(values.size()) * 2);
    for (std::uint16_t v : values) appendWord(bytes, v);
    return raw(group, element, "OW", bytes);
  }
  // Bytes in their stream order as OB, or as OW: a big-endian OW holds each
  // pair of bytes swapped, as a word.
  DicomWriter& bytes(quint16 group, quint16 element, const char* vr, QByteArray value) {
    if (value.size() % 2) value.append('\0');
    if (big_ && vr[1] == 'W')
      for (qsizetype i = 0; i + 1 < value.size(); i += 2) std::swap(value[i], value[i + 1]);
    return raw(group, element, vr, value);
  }
  // A value as it stands.
  DicomWriter& raw(quint16 group, quint16 element, const char* vr, const QByteArray& value) {
    appendWord(set_, group);
    appendWord(set_, element);
    set_.append(vr, 2);
    const QByteArray v(vr, 2);
    const bool longForm = v == "OB" || v == "OW" || v == "OD" || v == "OF" || v == "OL" || v == "OV" || v == "SQ" ||
                          v == "UC" || v == "UN" || v == "UR" || v == "UT";
    if (longForm) {
      set_.append(2, '\0');
      appendLong(set_, quint32(value.size()));
    } else {
      appendWord(set_, quint16(value.size()));
    }
    set_.append(value);
    return *this;
  }

  const QByteArray& dataSet() const { return set_; }
  QByteArray part10(const QByteArray& sopClass = "1.2.840.10008.5.1.4.1.1.7",
                    const QByteArray& instance = "1.2.826.0.1.3680043.10.1341.77") const {
    DicomWriter meta(false);
    meta.raw(0x0002, 0x0001, "OB", QByteArray("\0\1", 2));
    meta.text(0x0002, 0x0002, "UI", sopClass);
    meta.text(0x0002, 0x0003, "UI", instance);
    meta.text(0x0002, 0x0010, "UI", big_ ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1");
    QByteArray length;
    appendLongLe(length, quint32(meta.set_.size()));
    DicomWriter group(false);
    group.raw(0x0002, 0x0000, "UL", length);
    return QByteArray(128, '\0') + "DICM" + group.set_ + meta.set_ + set_;
  }

 private:
  void appendWord(QByteArray& out, quint16 v) const {
    char b[2];
    big_ ? qToBigEndian(v, b) : qToLittleEndian(v, b);
    out.append(b, 2);
  }
  void appendLong(QByteArray& out, quint32 v) const {
    char b[4];
    big_ ? qToBigEndian(v, b) : qToLittleEndian(v, b);
    out.append(b, 4);
  }
  static void appendLongLe(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  }

  bool big_;
  QByteArray set_;
};

}  // namespace qiv::test
