#include "core/imaging/dicom/dicom_image.h"

#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_rle.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <new>

namespace qiv {

namespace {

struct Meta {
  int width = 0;
  int height = 0;
  int samples = 1;
  QString photometric;
  qint64 frames = 1;
  int bytesPerSample = 1;
  int bitsStored = 8;
  int highBit = 7;
  bool isSigned = false;
  bool planar = false;

  bool isMonochrome() const {
    return photometric == QLatin1String("MONOCHROME1") || photometric == QLatin1String("MONOCHROME2");
  }
  bool inverted() const { return photometric == QLatin1String("MONOCHROME1"); }
  qint64 pixels() const { return qint64(width) * height; }
};

std::optional<Meta> metaOf(const DicomDataset& set, const DicomElement& pixels) {
  Meta m;
  const auto columns = set.integer(0x00280011);
  const auto rows = set.integer(0x00280010);
  if (!columns || !rows || *columns <= 0 || *rows <= 0 || *columns > 65535 || *rows > 65535) return std::nullopt;
  m.width = int(*columns);
  m.height = int(*rows);
  if (!rasterSizeAllowed(m.width, m.height)) return std::nullopt;
  m.samples = int(set.integer(0x00280002).value_or(1));
  if (m.samples != 1 && m.samples != 3) return std::nullopt;
  m.photometric = set.string(0x00280004).value_or(QString()).toUpper();
  if (m.photometric.isEmpty()) m.photometric = m.samples == 3 ? QStringLiteral("RGB") : QStringLiteral("MONOCHROME2");
  m.frames = std::max<qint64>(1, set.integer(0x00280008).value_or(1));
  auto bitsAllocated = set.integer(0x00280100);
  if (!bitsAllocated) {
    const bool exact = !pixels.fragments && pixels.bytes.size() == m.pixels() * m.samples;
    bitsAllocated = exact ? 8 : 16;
  }
  if (*bitsAllocated != 8 && *bitsAllocated != 16) return std::nullopt;
  m.bytesPerSample = int(*bitsAllocated / 8);
  m.bitsStored = int(std::clamp<qint64>(set.integer(0x00280101).value_or(*bitsAllocated), 1, *bitsAllocated));
  m.highBit = int(set.integer(0x00280102).value_or(m.bitsStored - 1));
  m.isSigned = set.integer(0x00280103).value_or(0) == 1;
  m.planar = set.integer(0x00280006).value_or(0) == 1;
  return m;
}

// Stored monochrome values made unsigned and inverted for MONOCHROME1.
struct SampleMap {
  int shift = 0;
  quint32 mask = 0;
  quint32 signBit = 0;
  bool invert = false;

  quint32 operator()(quint32 v) const {
    v = (v >> shift) & mask;
    if (signBit) v ^= signBit;
    return invert ? mask - v : v;
  }
};

std::optional<SampleMap> sampleMap(const Meta& m, bool sixteen) {
  SampleMap map;
  map.mask = (quint32(1) << m.bitsStored) - 1;
  map.signBit = m.isSigned ? quint32(1) << (m.bitsStored - 1) : 0;
  map.invert = m.inverted();
  if (sixteen) {
    // A shift that would move the stored bits out of the sample is no picture.
    const int s = m.highBit - (m.bitsStored - 1);
    if (s < 0 || s >= 16) return std::nullopt;
    map.shift = s;
  }
  return map;
}

struct Lut {
  int firstMapped = 0;
  std::vector<std::uint8_t> table;
};

std::optional<Lut> lutOf(const DicomDataset& set, DicomTag descriptor, DicomTag data) {
  const auto bytes = set.bytes(data);
  const auto entries = set.uint16At(descriptor, 0);
  if (!bytes || bytes->isEmpty() || !entries) return std::nullopt;
  Lut lut;
  const int count = *entries == 0 ? 65536 : *entries;
  lut.firstMapped = set.uint16At(descriptor, 1).value_or(0);
  const int bits = set.uint16At(descriptor, 2).value_or(16);
  lut.table.assign(std::size_t(count), 0);
  const DicomElement* element = set.element(data);
  for (int i = 0; i < count; ++i) {
    if (bits > 8) {
      const auto v = set.uint16At(data, i);
      if (!v) break;
      lut.table[std::size_t(i)] = std::uint8_t(*v >> 8);
    } else {
      if (i >= element->bytes.size()) break;
      lut.table[std::size_t(i)] = std::uint8_t(element->bytes[i]);
    }
  }
  return lut;
}

std::optional<DicomImage> fromPalette(const DicomDataset& set, const Meta& m,
                                      const std::function<quint32(qint64)>& index) {
  const auto red = lutOf(set, 0x00281101, 0x00281201);
  const auto green = lutOf(set, 0x00281102, 0x00281202);
  const auto blue = lutOf(set, 0x00281103, 0x00281203);
  if (!red || !green || !blue) return std::nullopt;
  DicomImage image{m.width, m.height, {}, {}, {}};
  std::vector<std::uint8_t> rgb(std::size_t(m.pixels()) * 3);
  const auto look = [](const Lut& lut, quint32 v) {
    const qint64 i = std::clamp<qint64>(qint64(v) - lut.firstMapped, 0, qint64(lut.table.size()) - 1);
    return lut.table[std::size_t(i)];
  };
  for (qint64 i = 0; i < m.pixels(); ++i) {
    const quint32 v = index(i);
    rgb[std::size_t(i) * 3] = look(*red, v);
    rgb[std::size_t(i) * 3 + 1] = look(*green, v);
    rgb[std::size_t(i) * 3 + 2] = look(*blue, v);
  }
  image.rgb = std::move(rgb);
  return image;
}

std::uint8_t clampByte(double v) {
  const double r = std::round(v);
  return std::uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// R, G, B (or Y, Cb, Cr) of each pixel from three sources.
std::optional<DicomImage> colour(const Meta& m, const std::function<std::uint8_t(qint64, int)>& channel) {
  const bool ybr = m.photometric == QLatin1String("YBR_FULL");
  if (!ybr && m.photometric != QLatin1String("RGB")) return std::nullopt;
  std::vector<std::uint8_t> rgb(std::size_t(m.pixels()) * 3);
  for (qint64 i = 0; i < m.pixels(); ++i) {
    const std::uint8_t a = channel(i, 0), b = channel(i, 1), c = channel(i, 2);
    std::uint8_t* out = rgb.data() + i * 3;
    if (ybr) {
      out[0] = clampByte(a + 1.402 * (c - 128));
      out[1] = clampByte(a - 0.344136 * (b - 128) - 0.714136 * (c - 128));
      out[2] = clampByte(a + 1.772 * (b - 128));
    } else {
      out[0] = a, out[1] = b, out[2] = c;
    }
  }
  DicomImage image{m.width, m.height, {}, {}, {}};
  image.rgb = std::move(rgb);
  return image;
}

// The pixels from readers of the stored samples: native bytes and RLE byte
// planes differ only in where a sample is read. `byte` and `word` read pixel
// i's 8- or 16-bit sample (or palette index), `channel` its colour channels.
template <typename Byte, typename Word, typename Channel>
std::optional<DicomImage> fromSamples(const DicomDataset& set, const Meta& m, Byte byte, Word word, Channel channel) {
  const qint64 n = m.pixels();
  if (m.samples == 1 && m.isMonochrome()) {
    const auto map = sampleMap(m, m.bytesPerSample == 2);
    if (!map) return std::nullopt;
    DicomImage image{m.width, m.height, {}, {}, {}};
    if (m.bytesPerSample == 1) {
      std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
      for (qint64 i = 0; i < n; ++i) out[std::size_t(i)] = std::uint8_t((*map)(byte(i)));
      image.gray8 = std::move(out);
    } else {
      std::vector<std::uint16_t> out(static_cast<std::size_t>(n));
      for (qint64 i = 0; i < n; ++i) out[std::size_t(i)] = std::uint16_t((*map)(word(i)));
      image.gray16 = std::move(out);
    }
    return image;
  }
  if (m.samples == 1 && m.photometric == QLatin1String("PALETTE COLOR")) {
    if (m.bytesPerSample == 1) return fromPalette(set, m, byte);
    return fromPalette(set, m, word);
  }
  if (m.samples == 3 && m.bytesPerSample == 1) return colour(m, channel);
  return std::nullopt;
}

std::optional<DicomImage> fromNative(const DicomDataset& set, const Meta& m, QByteArrayView frame, bool big) {
  const qint64 n = m.pixels();
  const auto* bytes = reinterpret_cast<const uchar*>(frame.data());
  const auto byte = [bytes](qint64 i) { return quint32(bytes[i]); };
  const auto word = [bytes, big](qint64 i) -> quint32 {
    return big ? qFromBigEndian<quint16>(bytes + i * 2) : qFromLittleEndian<quint16>(bytes + i * 2);
  };
  if (m.planar) return fromSamples(set, m, byte, word, [bytes, n](qint64 i, int c) { return bytes[c * n + i]; });
  return fromSamples(set, m, byte, word, [bytes](qint64 i, int c) { return bytes[i * 3 + c]; });
}

// RLE keeps each byte of a sample in a plane of its own, the high byte first.
std::optional<DicomImage> fromPlanes(const DicomDataset& set, const Meta& m,
                                     const std::vector<std::vector<unsigned char>>& planes) {
  const auto at = [&planes](int plane, qint64 i) { return quint32(planes[std::size_t(plane)][std::size_t(i)]); };
  return fromSamples(
      set, m, [&at](qint64 i) { return at(0, i); }, [&at](qint64 i) { return at(0, i) * 256 + at(1, i); },
      [&at](qint64 i, int c) { return std::uint8_t(at(c, i)); });
}

std::optional<DicomImage> fromJpeg(const Meta& m, const QByteArray& stream) {
  QBuffer buffer;
  buffer.setData(stream);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  QImage decoded;
  if (!reader.read(&decoded) || decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0) {
    return std::nullopt;
  }
  if (!rasterSizeAllowed(decoded.width(), decoded.height())) return std::nullopt;
  DicomImage image{decoded.width(), decoded.height(), {}, {}, {}};
  const qint64 n = qint64(decoded.width()) * decoded.height();
  if (m.isMonochrome()) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(n));
    const bool oneChannel = decoded.format() == QImage::Format_Grayscale8;
    const QImage rgb = oneChannel ? decoded : decoded.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < decoded.height(); ++y) {
      const uchar* line = rgb.constScanLine(y);
      for (int x = 0; x < decoded.width(); ++x) {
        double v = oneChannel ? line[x] : 0.299 * line[x * 3] + 0.587 * line[x * 3 + 1] + 0.114 * line[x * 3 + 2];
        int g = std::clamp(int(v), 0, 255);
        if (m.inverted()) g = 255 - g;
        grey[std::size_t(y) * decoded.width() + x] = std::uint8_t(g);
      }
    }
    image.gray8 = std::move(grey);
  } else {
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    std::vector<std::uint8_t> out(std::size_t(n) * 3);
    for (int y = 0; y < rgb.height(); ++y) {
      std::memcpy(out.data() + std::size_t(y) * rgb.width() * 3, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    }
    image.rgb = std::move(out);
  }
  return image;
}

bool isCompressedSyntax(const QString& ts) {
  static const char* const uids[] = {"1.2.840.10008.1.2.5",    "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                                     "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.80",
                                     "1.2.840.10008.1.2.4.81", "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.91"};
  return std::any_of(std::begin(uids), std::end(uids), [&](const char* u) { return ts == QLatin1String(u); });
}

bool isJpegSyntax(const QString& ts) {
  return ts == QLatin1String("1.2.840.10008.1.2.4.50") || ts == QLatin1String("1.2.840.10008.1.2.4.51") ||
         ts == QLatin1String("1.2.840.10008.1.2.4.57") || ts == QLatin1String("1.2.840.10008.1.2.4.70");
}

}  // namespace

std::optional<DicomImage> decodeDicomImage(const DicomDataset& set) noexcept {
  try {
    const DicomElement* pixels = set.element(kDicomPixelData);
    if (!pixels) return std::nullopt;
    const auto meta = metaOf(set, *pixels);
    if (!meta) return std::nullopt;
    const Meta& m = *meta;
    const QString& ts = set.transferSyntax();
    if (!pixels->fragments) {
      if (isCompressedSyntax(ts)) return std::nullopt;
      const qint64 frameBytes = m.pixels() * m.samples * m.bytesPerSample;
      if (pixels->bytes.size() < frameBytes) return std::nullopt;
      return fromNative(set, m, pixels->bytes.first(frameBytes), pixels->bigEndian);
    }
    const auto& fragments = *pixels->fragments;
    if (fragments.empty()) return std::nullopt;
    if (ts == QLatin1String(dicom_syntax::rle)) {
      const int needed = m.samples * m.bytesPerSample;
      const auto planes = decodeRleSegments(fragments.front(), m.pixels(), needed);
      if (!planes || int(planes->size()) < needed) return std::nullopt;
      return fromPlanes(set, m, *planes);
    }
    if (isJpegSyntax(ts)) {
      QByteArray stream;
      if (m.frames == 1 || qint64(fragments.size()) < m.frames) {
        for (const auto& f : fragments) stream.append(f);
      } else {
        stream = fragments.front().toByteArray();
      }
      return fromJpeg(m, stream);
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

QByteArray DicomImage::toPng() const {
  QImage image;
  if (gray16) {
    image = QImage(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), gray16->data() + std::size_t(y) * width, std::size_t(width) * 2);
  } else if (gray8) {
    image = QImage(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), gray8->data() + std::size_t(y) * width, std::size_t(width));
  } else if (rgb) {
    image = QImage(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), rgb->data() + std::size_t(y) * width * 3, std::size_t(width) * 3);
  }
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // Quality 100 is deflate level 0: stored, the fastest to write and read.
  writer.setQuality(100);
  if (!writer.write(image)) return {};
  return bytes;
}

RasterPtr DicomImage::toRaster() const {
  if (gray16) {
    const auto [low, high] = gray16Window(*gray16);
    return Gray16Raster::fromValues(width, height, *gray16, low, high);
  }
  if (gray8) return RgbaRaster::fromGray(width, height, *gray8);
  if (rgb) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
      rgba[i * 4] = (*rgb)[i * 3];
      rgba[i * 4 + 1] = (*rgb)[i * 3 + 1];
      rgba[i * 4 + 2] = (*rgb)[i * 3 + 2];
      rgba[i * 4 + 3] = 255;
    }
    return RgbaRaster::make(width, height, std::move(rgba));
  }
  return nullptr;
}

std::optional<QByteArray> dicomToPng(const QByteArray& bytes) noexcept {
  try {
    const auto set = DicomDataset::parse(bytes);
    if (!set) return std::nullopt;
    const auto image = decodeDicomImage(*set);
    if (!image) return std::nullopt;
    QByteArray png = image->toPng();
    if (png.isEmpty()) return std::nullopt;
    return png;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qiv
