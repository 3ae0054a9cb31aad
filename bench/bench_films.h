// What the film benchmarks share: the noisy 12-bit gradient of a 3000 x 2000
// film, the plain window pass the viewer's steps are held against, and the
// batch of 16-bit DICOM films a panoramic unit sends.
#pragma once

#include "core/imaging/gray16_raster.h"
#include "data/capture/dicom/dicom_protocol.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace qiv::bench {

inline constexpr int kFilmWidth = 3000;
inline constexpr int kFilmHeight = 2000;

inline std::uint16_t filmSampleAt(int x, int y) {
  const std::uint32_t noise = (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 26;
  return std::uint16_t(std::min<int>(4095, 200 + x * 3000 / kFilmWidth + y * 700 / kFilmHeight + int(noise)));
}

// A 4096-entry table from the window, run over every sample into an 8-bit grey image.
inline QImage plainTablePass(const Gray16Raster& film, int low, int high) {
  std::array<std::uint8_t, 4096> table{};
  for (int v = 0; v < 4096; ++v)
    table[v] = std::uint8_t(v <= low ? 0 : v >= high ? 255 : (v - low) * 255 / (high - low));
  QImage out(film.width(), film.height(), QImage::Format_Grayscale8);
  const std::uint16_t* in = film.values().data();
  for (int y = 0; y < film.height(); ++y) {
    uchar* line = out.scanLine(y);
    const std::uint16_t* row = in + std::size_t(y) * film.width();
    for (int x = 0; x < film.width(); ++x) line[x] = table[row[x] & 4095];
  }
  return out;
}

// An explicit little-endian data set of one 16-bit grey film (12 bits
// stored), the pixels last, with its odd values padded as DICOM requires:
// UIDs with a zero byte, text with a space. With a patient id it names the
// film's patient.
inline QByteArray sixteenBitFilmDataSet(const QByteArray& pixels, int width, int height, const QByteArray& sopClass,
                                        const QByteArray& instance, const std::optional<QByteArray>& patientId) {
  QByteArray set;
  const auto put16 = [&set](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    set.append(b, 2);
  };
  const auto element = [&](quint16 group, quint16 number, const char* vr, QByteArray value) {
    if (value.size() % 2) value += vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ';
    put16(group);
    put16(number);
    set.append(vr, 2);
    put16(quint16(value.size()));
    set.append(value);
  };
  const auto us = [](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
  };
  element(0x0008, 0x0016, "UI", sopClass);
  element(0x0008, 0x0018, "UI", instance);
  element(0x0008, 0x0060, "CS", "PX");
  if (patientId) element(0x0010, 0x0020, "LO", *patientId);
  element(0x0028, 0x0002, "US", us(1));
  element(0x0028, 0x0004, "CS", "MONOCHROME2");
  element(0x0028, 0x0010, "US", us(quint16(height)));
  element(0x0028, 0x0011, "US", us(quint16(width)));
  element(0x0028, 0x0100, "US", us(16));
  element(0x0028, 0x0101, "US", us(12));
  element(0x0028, 0x0102, "US", us(11));
  element(0x0028, 0x0103, "US", us(0));
  put16(0x7FE0);
  put16(0x0010);
  set.append("OW\0\0", 4);
  char length[4];
  qToLittleEndian(quint32(pixels.size()), length);
  set.append(length, 4);
  set.append(pixels);
  return set;
}

// A panoramic unit's batch: `count` 3000 x 2000 films of a 12-bit ramp
// (12 MB each) written as Part 10 files "film<i>.dcm" into `dir`, their
// instances "<instanceRoot>.<i>"; answers the paths in order.
inline QStringList writeSixteenBitFilmBatch(const QString& dir, int count, const QString& instanceRoot,
                                            const std::optional<QByteArray>& patientId = std::nullopt) {
  QByteArray pixels(qsizetype(kFilmWidth) * kFilmHeight * 2, '\0');
  for (qsizetype i = 0; i < pixels.size(); i += 2) qToLittleEndian(quint16((i / 2) % 4096), pixels.data() + i);
  const QString sopClass = QStringLiteral("1.2.840.10008.5.1.4.1.1.1.1");
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    const QString path = QDir(dir).filePath(QStringLiteral("film%1.dcm").arg(i));
    const QString instance = instanceRoot + u'.' + QString::number(i);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(buildPart10File(
        sixteenBitFilmDataSet(pixels, kFilmWidth, kFilmHeight, sopClass.toLatin1(), instance.toLatin1(), patientId),
        sopClass, instance, QStringLiteral("1.2.840.10008.1.2.1")));
    paths.append(path);
  }
  return paths;
}

}  // namespace qiv::bench
