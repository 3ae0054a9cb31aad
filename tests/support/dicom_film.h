#pragma once

// A DICOM Part 10 file of one 16-bit grey film, native explicit little
// endian, written byte by byte as a sensor's software would: the test's own
// film of any size, for the renderer and the app tests; and one of a JPEG
// stream of the test's own.

#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <functional>

namespace qiv::test {

namespace detail {

inline void dicomElement(QByteArray& out, quint16 group, quint16 element, const char* vr, const QByteArray& value) {
  char tag[4];
  qToLittleEndian<quint16>(group, tag);
  qToLittleEndian<quint16>(element, tag + 2);
  out.append(tag, 4).append(vr, 2);
  QByteArray padded = value;
  if (padded.size() % 2) padded.append(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
  const bool longForm = (vr[0] == 'O' && (vr[1] == 'W' || vr[1] == 'B')) || (vr[0] == 'U' && vr[1] == 'N');
  if (longForm) {
    char length[6] = {0, 0};
    qToLittleEndian<quint32>(quint32(padded.size()), length + 2);
    out.append(length, 6);
  } else {
    char length[2];
    qToLittleEndian<quint16>(quint16(padded.size()), length);
    out.append(length, 2);
  }
  out.append(padded);
}

inline QByteArray dicomUs(quint16 value) {
  char bytes[2];
  qToLittleEndian<quint16>(value, bytes);
  return QByteArray(bytes, 2);
}

// The preamble, the meta group of a digital X-ray film and its modality.
inline QByteArray part10Head(const char* instance, const char* transferSyntax) {
  QByteArray meta;
  dicomElement(meta, 0x0002, 0x0001, "OB", QByteArray("\0\1", 2));
  dicomElement(meta, 0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.1.1");
  dicomElement(meta, 0x0002, 0x0003, "UI", instance);
  dicomElement(meta, 0x0002, 0x0010, "UI", transferSyntax);
  QByteArray out(128, '\0');
  out.append("DICM", 4);
  char length[4];
  qToLittleEndian<quint32>(quint32(meta.size()), length);
  dicomElement(out, 0x0002, 0x0000, "UL", QByteArray(length, 4));
  out.append(meta);
  dicomElement(out, 0x0008, 0x0060, "CS", "IO");
  return out;
}

}  // namespace detail

// `sample(x, y)` gives each pixel's stored value (12 bits used of 16).
inline QByteArray nativeDicomFilm(int width, int height, const std::function<std::uint16_t(int x, int y)>& sample) {
  QByteArray out = detail::part10Head("1.2.826.0.1.3680043.10.1", "1.2.840.10008.1.2.1");
  detail::dicomElement(out, 0x0028, 0x0002, "US", detail::dicomUs(1));
  detail::dicomElement(out, 0x0028, 0x0004, "CS", "MONOCHROME2");
  detail::dicomElement(out, 0x0028, 0x0010, "US", detail::dicomUs(quint16(height)));
  detail::dicomElement(out, 0x0028, 0x0011, "US", detail::dicomUs(quint16(width)));
  detail::dicomElement(out, 0x0028, 0x0100, "US", detail::dicomUs(16));
  detail::dicomElement(out, 0x0028, 0x0101, "US", detail::dicomUs(12));
  detail::dicomElement(out, 0x0028, 0x0102, "US", detail::dicomUs(11));
  detail::dicomElement(out, 0x0028, 0x0103, "US", detail::dicomUs(0));
  QByteArray pixels(qsizetype(width) * height * 2, '\0');
  auto* p = reinterpret_cast<uchar*>(pixels.data());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) qToLittleEndian<quint16>(sample(x, y), p + (qsizetype(y) * width + x) * 2);
  detail::dicomElement(out, 0x7FE0, 0x0010, "OW", pixels);
  return out;
}

// One JPEG stream as a baseline JPEG film (one fragment after an empty offset
// table): 8-bit MONOCHROME2, or YBR_FULL_422 colour.
inline QByteArray jpegDicomFilm(int width, int height, bool colour, const QByteArray& jpeg) {
  QByteArray out = detail::part10Head("1.2.826.0.1.3680043.10.2", "1.2.840.10008.1.2.4.50");
  detail::dicomElement(out, 0x0028, 0x0002, "US", detail::dicomUs(colour ? 3 : 1));
  detail::dicomElement(out, 0x0028, 0x0004, "CS", colour ? "YBR_FULL_422" : "MONOCHROME2");
  if (colour) detail::dicomElement(out, 0x0028, 0x0006, "US", detail::dicomUs(0));
  detail::dicomElement(out, 0x0028, 0x0010, "US", detail::dicomUs(quint16(height)));
  detail::dicomElement(out, 0x0028, 0x0011, "US", detail::dicomUs(quint16(width)));
  detail::dicomElement(out, 0x0028, 0x0100, "US", detail::dicomUs(8));
  detail::dicomElement(out, 0x0028, 0x0101, "US", detail::dicomUs(8));
  detail::dicomElement(out, 0x0028, 0x0102, "US", detail::dicomUs(7));
  detail::dicomElement(out, 0x0028, 0x0103, "US", detail::dicomUs(0));
  const auto item = [&out](quint16 element, quint32 size) {
    char head[8];
    qToLittleEndian<quint16>(0xFFFE, head);
    qToLittleEndian<quint16>(element, head + 2);
    qToLittleEndian<quint32>(size, head + 4);
    out.append(head, 8);
  };
  QByteArray fragment = jpeg;
  if (fragment.size() % 2) fragment.append('\0');
  out.append(QByteArray("\xE0\x7F\x10\x00OB\0\0\xFF\xFF\xFF\xFF", 12));
  item(0xE000, 0);
  item(0xE000, quint32(fragment.size()));
  out.append(fragment);
  item(0xE0DD, 0);
  return out;
}

}  // namespace qiv::test
