/*
 * Decides whether the pixel data of a data set can be shown, and decodes a frame into 8-bit grey,
 * 16-bit grey or RGB for a PNG or a raster. The functions that take a data set start with planOf,
 * which checks the tags and fragments and gives either a plan or the verdict that refuses the
 * image. The readers behind decodeFrame index raw memory on the strength of those checks, so
 * loosening one there can make a read here run out of bounds. Native and RLE data share
 * fromSamples and differ in how a sample is fetched, while JPEG goes through its own decoder. A
 * plan points into the data set and must not outlive it.
 */
#include "core/imaging/dicom/dicom_image.h"

#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_header.h"
#include "core/imaging/dicom/dicom_rle.h"
#include "core/imaging/gray16_png.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"
#include "core/imaging/jpeg_decode.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QSysInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <new>
#include <variant>

namespace qiv {

namespace {

constexpr DicomTag kColumns = 0x00280011, kRows = 0x00280010, kSamples = 0x00280002, kPhotometric = 0x00280004,
                   kFrames = 0x00280008, kBitsAllocated = 0x00280100, kBitsStored = 0x00280101, kHighBit = 0x00280102,
                   kPixelRepresentation = 0x00280103, kPlanar = 0x00280006;

// Filled by planOf. From there `bitsStored` lies between 1 and the bits of a sample, and `samples`
// is 1 or 3.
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
  // In MONOCHROME1 the lowest value is white, so its samples are turned round to make higher mean
  // brighter.
  bool inverted() const { return photometric == QLatin1String("MONOCHROME1"); }
  bool isPalette() const { return photometric == QLatin1String("PALETTE COLOR"); }
  qint64 pixels() const { return qint64(width) * height; }
  // Computed in 64 bits, since sides of up to 65535 would overflow an int.
  qint64 frameBytes() const { return pixels() * samples * bytesPerSample; }
};

// Stored monochrome values made unsigned and inverted for MONOCHROME1.
struct SampleMap {
  int shift = 0;
  quint32 mask = 0;
  quint32 signBit = 0;
  bool invert = false;

  // Flipping the sign bit moves signed values into unsigned order. With 12 bits stored, -1 (0xFFF)
  // becomes 2047 and 0 becomes 2048, so the order is kept. Inverting then subtracts from the mask:
  // 2048 becomes 4095 - 2048 = 2047.
  quint32 operator()(quint32 v) const {
    v = ((v >> shift) & mask) ^ signBit;
    return invert ? mask - v : v;
  }
};

SampleMap sampleMapOf(const Meta& m) {
  SampleMap map;
  // At most 16 bits are stored, so the shift stays inside the 32-bit type.
  map.mask = (quint32(1) << m.bitsStored) - 1;
  map.signBit = m.isSigned ? quint32(1) << (m.bitsStored - 1) : 0;
  map.invert = m.inverted();
  // No high-bit shift is applied to 8-bit samples.
  if (m.bytesPerSample == 2) map.shift = m.highBit - (m.bitsStored - 1);
  return map;
}

// ---------------- fragments and frames ----------------

// [begin, end) of the fragments of each frame: by the basic (or extended)
// offset table when it names fragment starts, else one fragment per frame when
// the counts agree, else, for JPEG, a new frame at each fragment that starts
// with a start-of-image marker.
std::vector<std::pair<int, int>> frameRanges(const DicomDataset& set, const DicomElement& pixels, qint64 frames,
                                             bool jpeg) {
  // The fragments must be present, so this is for encapsulated data alone.
  const auto& fragments = *pixels.fragments;
  const int n = int(fragments.size());
  std::vector<std::pair<int, int>> ranges;
  if (n == 0) return ranges;
  std::vector<quint64> offsets;
  if (pixels.offsetTable.size() >= 4 && pixels.offsetTable.size() % 4 == 0) {
    const auto* p = reinterpret_cast<const uchar*>(pixels.offsetTable.data());
    for (qsizetype i = 0; i + 4 <= pixels.offsetTable.size(); i += 4)
      offsets.push_back(qFromLittleEndian<quint32>(p + i));
  } else if (const auto extended = set.bytes(kDicomExtendedOffsetTable);
             extended && extended->size() >= 8 && extended->size() % 8 == 0) {
    const auto* p = reinterpret_cast<const uchar*>(extended->data());
    for (qsizetype i = 0; i + 8 <= extended->size(); i += 8) offsets.push_back(qFromLittleEndian<quint64>(p + i));
  }
  if (!offsets.empty()) {
    // An offset counts from the first fragment's item tag; each fragment's
    // own offset is where its value lies from the first one's.
    std::vector<int> starts;
    // `j` is not reset between offsets, so they must ascend. An offset that hits no fragment's
    // start, or the same fragment twice, discards the whole table and the rules further down take
    // over.
    int j = 0;
    for (const quint64 offset : offsets) {
      while (j < n && quint64(fragments[std::size_t(j)].data() - fragments.front().data()) < offset) ++j;
      // The distance between two values includes the 8-byte item header between them: after a
      // first fragment of 100 bytes the second one starts at offset 108.
      if (j == n || quint64(fragments[std::size_t(j)].data() - fragments.front().data()) != offset) {
        starts.clear();
        break;
      }
      if (!starts.empty() && starts.back() == j) {
        starts.clear();
        break;
      }
      starts.push_back(j);
    }
    // A table that does not begin with the first fragment would leave data outside every frame, so
    // it is not used.
    if (!starts.empty() && starts.front() == 0) {
      for (std::size_t k = 0; k < starts.size(); ++k)
        ranges.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : n);
      return ranges;
    }
  }
  // Without a usable table, a single frame takes all the fragments.
  if (frames <= 1) return {{0, n}};
  // Data other than JPEG is split one fragment a frame even when the counts disagree; planOf then
  // finds out whether frames are missing.
  if (qint64(n) == frames || !jpeg) {
    for (int k = 0; k < n; ++k) ranges.emplace_back(k, k + 1);
    return ranges;
  }
  std::vector<int> starts;
  for (int k = 0; k < n; ++k) {
    const QByteArrayView f = fragments[std::size_t(k)];
    if (f.size() >= 2 && uchar(f[0]) == 0xFF && uchar(f[1]) == 0xD8) starts.push_back(k);
  }
  // With start markers at fragments 0, 2 and 3 of 5, the ranges are [0,2), [2,3) and [3,5). If the
  // first fragment has no marker the split cannot be trusted, and everything becomes one range.
  if (starts.empty() || starts.front() != 0) return {{0, n}};
  for (std::size_t k = 0; k < starts.size(); ++k)
    ranges.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : n);
  return ranges;
}

// One frame's bytes: a view when it is one fragment, else the fragments joined.
struct FrameBytes {
  // `view` may point into this buffer, so the struct has to stay alive for as long as the view is
  // read.
  QByteArray joined;
  QByteArrayView view;
};

FrameBytes frameBytesOf(const std::vector<QByteArrayView>& fragments, std::pair<int, int> range) {
  FrameBytes out;
  if (range.second - range.first == 1) {
    out.view = fragments[std::size_t(range.first)];
    return out;
  }
  // The total is summed first so that joining allocates once.
  qsizetype total = 0;
  for (int k = range.first; k < range.second; ++k) total += fragments[std::size_t(k)].size();
  out.joined.reserve(total);
  for (int k = range.first; k < range.second; ++k) out.joined.append(fragments[std::size_t(k)]);
  out.view = out.joined;
  return out;
}

// ---------------- JPEG headers ----------------

struct JpegFrameHeader {
  int marker = 0;  // the SOFn marker's second byte
  int precision = 0;
  int components = 0;
  bool ended = false;  // an end-of-image marker closes the stream
};

// The first start-of-frame of a JPEG stream, and whether the stream ends with
// its end-of-image marker (padding after it allowed).
std::optional<JpegFrameHeader> jpegFrameHeader(QByteArrayView stream) {
  const auto* p = reinterpret_cast<const uchar*>(stream.data());
  const qsizetype n = stream.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  JpegFrameHeader header;
  // Zero padding after the stream is skipped. The end marker's last byte is 0xD9, so the loop
  // cannot eat into it.
  qsizetype end = n;
  while (end > 0 && p[end - 1] == 0x00) --end;
  header.ended = end >= 2 && p[end - 2] == 0xFF && p[end - 1] == 0xD9;
  qsizetype at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return std::nullopt;
    const int marker = p[at + 1];
    // A marker may be preceded by extra 0xFF bytes, which are stepped over one at a time.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const int length = (p[at + 2] << 8) | p[at + 3];
    // The range 0xC0 to 0xCF holds the frame headers except for three codes that mean other
    // segments, 0xC4 being the Huffman tables.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // After marker and length come the precision (at + 4), two bytes each of height and width,
      // and the component count (at + 9), so ten bytes are needed.
      if (at + 10 > n) return std::nullopt;
      header.marker = marker;
      header.precision = p[at + 4];
      header.components = p[at + 9];
      return header;
    }
    // Scan data or the end of the image before a frame header means there is none to find. A
    // length below 2 is invalid, because the length counts its own two bytes.
    if (marker == 0xDA || marker == 0xD9 || length < 2) return std::nullopt;
    // The length leaves out the two marker bytes: a segment at 2 with length 16 is followed by one
    // at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

// ---------------- the plan ----------------

enum class Path { native, rle, jpeg };

// `pixels` points at an element owned by the data set, and `frames` holds index ranges into its
// fragments, not bytes.
struct Plan {
  Meta meta;
  Path path = Path::native;
  const DicomElement* pixels = nullptr;
  std::vector<std::pair<int, int>> frames;  // encapsulated only
};

// Deflated counts as native because its values are already inflated when the data set is parsed.
bool isNativeSyntax(const QString& ts) {
  return ts == QLatin1String(dicom_syntax::implicitLittle) || ts == QLatin1String(dicom_syntax::explicitLittle) ||
         ts == QLatin1String(dicom_syntax::explicitBig) || ts == QLatin1String(dicom_syntax::deflated);
}

// Baseline, extended and the retired spectral and progressive processes
// (.52 to .56), and lossless (.57, .70), which the frame header then refuses.
bool isJpegSyntax(const QString& ts) {
  static const char* const uids[] = {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.52",
                                     "1.2.840.10008.1.2.4.53", "1.2.840.10008.1.2.4.54", "1.2.840.10008.1.2.4.55",
                                     "1.2.840.10008.1.2.4.56", "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70"};
  return std::any_of(std::begin(uids), std::end(uids), [&](const char* u) { return ts == QLatin1String(u); });
}

bool hasPaletteTables(const DicomDataset& set) {
  for (const auto& [descriptor, data] :
       {std::pair<DicomTag, DicomTag>{0x00281101, 0x00281201}, {0x00281102, 0x00281202}, {0x00281103, 0x00281203}}) {
    const auto bytes = set.bytes(data);
    if (!bytes || bytes->isEmpty() || !set.uint16At(descriptor, 0)) return false;
  }
  return true;
}

DicomPixelVerdict refused(DicomPixelSupport support, QString label) { return {support, std::move(label)}; }
DicomPixelVerdict unsupported(const QString& ts, const QString& what) {
  return {DicomPixelSupport::unsupported, dicomTransferSyntaxLabel(ts) + QStringLiteral(", ") + what};
}
DicomPixelVerdict damaged(const QString& what) {
  return {DicomPixelSupport::damaged, QStringLiteral("damaged file: ") + what};
}

// Checks run from "no image" through "unsupported" to "damaged" within each kind of data, and the
// first failure gives the verdict. Nothing is decoded here, so it can be called for the verdict
// alone.
std::variant<Plan, DicomPixelVerdict> planOf(const DicomDataset& set) {
  const DicomElement* pixels = set.element(kDicomPixelData);
  const auto columns = set.integer(kColumns);
  const auto rows = set.integer(kRows);
  if (!pixels || !columns || !rows || *columns <= 0 || *rows <= 0) return DicomPixelVerdict{};
  const QString& ts = set.transferSyntax();
  const bool encapsulated = pixels->fragments.has_value();
  // An empty fragment list that was cut short is let through, so that it is reported as damaged
  // further down.
  if (encapsulated && pixels->fragments->empty() && !pixels->truncated) return DicomPixelVerdict{};

  Plan plan;
  plan.pixels = pixels;
  Meta& m = plan.meta;
  if (*columns > 65535 || *rows > 65535 || !rasterSizeAllowed(*columns, *rows))
    return unsupported(ts, QStringLiteral("%1 x %2 pixels").arg(*columns).arg(*rows));
  m.width = int(*columns);
  m.height = int(*rows);
  const qint64 samples = set.integer(kSamples).value_or(1);
  if (samples != 1 && samples != 3) return unsupported(ts, QStringLiteral("%1 samples a pixel").arg(samples));
  m.samples = int(samples);
  m.photometric = set.string(kPhotometric).value_or(QString()).toUpper();
  if (m.photometric.isEmpty()) m.photometric = m.samples == 3 ? QStringLiteral("RGB") : QStringLiteral("MONOCHROME2");
  // A missing, zero or negative frame count is taken as one frame.
  m.frames = std::max<qint64>(1, set.integer(kFrames).value_or(1));
  auto bitsAllocated = set.integer(kBitsAllocated);
  // Without a stated size, uncompressed data of exactly one byte a sample is taken as 8-bit and
  // anything else as 16-bit: a grey 512 x 512 image of 262144 bytes is 8-bit, one of 524288 bytes
  // 16-bit.
  if (!bitsAllocated) bitsAllocated = !encapsulated && pixels->bytes.size() == m.pixels() * m.samples ? 8 : 16;
  if (*bitsAllocated != 8 && *bitsAllocated != 16)
    return unsupported(ts, QStringLiteral("%1-bit samples").arg(*bitsAllocated));
  m.bytesPerSample = int(*bitsAllocated / 8);
  m.bitsStored = int(std::clamp<qint64>(set.integer(kBitsStored).value_or(*bitsAllocated), 1, *bitsAllocated));
  // The default puts the stored bits at the bottom of the sample, which makes the shift zero.
  m.highBit = int(set.integer(kHighBit).value_or(m.bitsStored - 1));
  m.isSigned = set.integer(kPixelRepresentation).value_or(0) == 1;
  m.planar = set.integer(kPlanar).value_or(0) == 1;

  // What the sample readers take, encoding aside.
  if (m.samples == 1 && m.isMonochrome()) {
    // A shift that would move the stored bits out of the sample is no picture.
    const int shift = m.highBit - (m.bitsStored - 1);
    // 12 bits stored with high bit 15 give a shift of 4; with high bit 10 the shift would be -1
    // and is refused. 8-bit samples need no test, since sampleMapOf does not shift them.
    if (m.bytesPerSample == 2 && (shift < 0 || shift >= 16))
      return unsupported(ts, QStringLiteral("high bit %1 of %2 bits stored").arg(m.highBit).arg(m.bitsStored));
  } else if (m.samples == 1 && m.isPalette()) {
    if (!hasPaletteTables(set)) return unsupported(ts, QStringLiteral("PALETTE COLOR without its tables"));
  } else if (m.samples == 3 && (m.photometric == QLatin1String("RGB") || m.photometric.startsWith(u"YBR_FULL"))) {
    const bool jpeg = encapsulated && isJpegSyntax(ts);
    // Only a JPEG stream holds YBR_FULL_422 (subsampled inside the JPEG).
    if (m.photometric == QLatin1String("YBR_FULL_422") && !jpeg) return unsupported(ts, m.photometric);
    // The colour reader handles one byte a channel. For JPEG the precision in the stream is
    // checked instead, further down.
    if (m.bytesPerSample != 1 && !jpeg) return unsupported(ts, QStringLiteral("16-bit ") + m.photometric);
  } else {
    return unsupported(
        ts, QStringLiteral("%1 with %2 sample%3").arg(m.photometric).arg(m.samples).arg(m.samples == 1 ? "" : "s"));
  }

  if (!encapsulated) {
    if (!isNativeSyntax(ts) && (ts == QLatin1String(dicom_syntax::rle) || ts.startsWith(u"1.2.840.10008.1.2.4.")))
      return unsupported(ts, QStringLiteral("pixel data not compressed"));
    // fromNative reads without bounds checks and relies on this one. Extra bytes after the last
    // frame are accepted.
    if (pixels->truncated || pixels->bytes.size() < m.frameBytes() * m.frames)
      return damaged(QStringLiteral("the pixel data ends early"));
    plan.path = Path::native;
    return plan;
  }
  // One cut anywhere refuses the whole file, even if the frame wanted arrived complete.
  if (pixels->truncated) return damaged(QStringLiteral("the pixel data ends early"));
  const auto& fragments = *pixels->fragments;
  if (ts == QLatin1String(dicom_syntax::rle)) {
    plan.path = Path::rle;
    plan.frames = frameRanges(set, *pixels, m.frames, false);
    // More ranges than frames are accepted, and the surplus is not reachable through decodeFrame.
    if (qint64(plan.frames.size()) < m.frames) return damaged(QStringLiteral("RLE frames missing"));
    return plan;
  }
  if (!isJpegSyntax(ts)) return refused(DicomPixelSupport::unsupported, dicomTransferSyntaxLabel(ts));
  plan.path = Path::jpeg;
  plan.frames = frameRanges(set, *pixels, m.frames, true);
  if (plan.frames.empty()) return damaged(QStringLiteral("JPEG frames missing"));
  // The first frame's header speaks for all of them; later frames are first examined when they are
  // decoded.
  const FrameBytes first = frameBytesOf(fragments, plan.frames.front());
  const auto header = jpegFrameHeader(first.view);
  if (!header) return damaged(QStringLiteral("no JPEG frame header"));
  // 0xC3 and 0xCB are the lossless processes, Huffman and arithmetic coded.
  if (header->marker == 0xC3 || header->marker == 0xCB)
    return refused(DicomPixelSupport::unsupported, QStringLiteral("JPEG Lossless"));
  // Huffman or arithmetic coded, sequential or progressive, of 8-bit samples:
  // what the JPEG library here decodes.
  const bool decodable = header->marker == 0xC0 || header->marker == 0xC1 || header->marker == 0xC2 ||
                         header->marker == 0xC9 || header->marker == 0xCA;
  if (!decodable) return unsupported(ts, QStringLiteral("hierarchical or differential process"));
  if (header->precision != 8) return unsupported(ts, QStringLiteral("%1-bit samples").arg(header->precision));
  const bool monochrome = m.isMonochrome();
  // A monochrome image may come as a three-component JPEG, which fromJpeg reduces to grey.
  if ((monochrome && header->components != 1 && header->components != 3) || (!monochrome && header->components != 3))
    return unsupported(ts, QStringLiteral("%1 components for %2").arg(header->components).arg(m.photometric));
  if (!header->ended) return damaged(QStringLiteral("the JPEG stream ends early"));
  if (qint64(plan.frames.size()) < m.frames) return damaged(QStringLiteral("JPEG frames missing"));
  return plan;
}

// ---------------- samples ----------------

struct Lut {
  // The stored value that maps to the first table entry.
  int firstMapped = 0;
  std::vector<std::uint8_t> table;
};

// Byte i of an OW value: big-endian words hold their bytes swapped.
std::uint8_t owByte(const DicomElement& e, qsizetype i) {
  // `i ^ 1` exchanges the bytes of each pair: 0 with 1, 2 with 3. A position past the end reads as
  // 0.
  const qsizetype at = e.bigEndian && e.hasVr("OW") ? (i ^ 1) : i;
  return at < e.bytes.size() ? std::uint8_t(e.bytes[at]) : 0;
}

std::optional<Lut> lutOf(const DicomDataset& set, DicomTag descriptor, DicomTag data) {
  const DicomElement* element = set.element(data);
  const auto entries = set.uint16At(descriptor, 0);
  if (!element || element->bytes.isEmpty() || !entries) return std::nullopt;
  Lut lut;
  // The descriptor's count has 16 bits, so 0 stands for 65536. The table therefore has at least
  // one entry, which the clamp in fromPalette needs.
  const int count = *entries == 0 ? 65536 : *entries;
  lut.firstMapped = set.uint16At(descriptor, 1).value_or(0);
  const int bits = set.uint16At(descriptor, 2).value_or(16);
  // Filled with zeros first, so that entries missing from a short table come out as 0.
  lut.table.assign(std::size_t(count), 0);
  for (int i = 0; i < count; ++i) {
    if (bits > 8) {
      const auto v = set.uint16At(data, i);
      if (!v) break;
      // Entries of more than 8 bits keep their high byte: 0x8000 becomes 128.
      lut.table[std::size_t(i)] = std::uint8_t(*v >> 8);
    } else {
      if (i >= element->bytes.size()) break;
      lut.table[std::size_t(i)] = owByte(*element, i);
    }
  }
  return lut;
}

template <typename Index>
std::optional<DicomImage> fromPalette(const DicomDataset& set, const Meta& m, Index index) {
  const auto red = lutOf(set, 0x00281101, 0x00281201);
  const auto green = lutOf(set, 0x00281102, 0x00281202);
  const auto blue = lutOf(set, 0x00281103, 0x00281203);
  if (!red || !green || !blue) return std::nullopt;
  std::vector<std::uint8_t> rgb(std::size_t(m.pixels()) * 3);
  const auto look = [](const Lut& lut, quint32 v) {
    // Values outside the table take its nearest end. With 256 entries starting at 10, the value 5
    // gives entry 0 and 300 gives entry 255.
    const qint64 i = std::clamp<qint64>(qint64(v) - lut.firstMapped, 0, qint64(lut.table.size()) - 1);
    return lut.table[std::size_t(i)];
  };
  for (qint64 i = 0; i < m.pixels(); ++i) {
    const quint32 v = index(i);
    rgb[std::size_t(i) * 3] = look(*red, v);
    rgb[std::size_t(i) * 3 + 1] = look(*green, v);
    rgb[std::size_t(i) * 3 + 2] = look(*blue, v);
  }
  DicomImage image{m.width, m.height, {}, {}, {}};
  image.rgb = std::move(rgb);
  return image;
}

std::uint8_t clampByte(double v) {
  // Clamping comes before the conversion because converting an out-of-range double to a byte is
  // undefined. With y and cr both 255, red would be about 433 and is held at 255.
  const double r = std::round(v);
  return std::uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// R, G, B (or Y, Cb, Cr of YBR_FULL) of each pixel.
template <typename Channel>
std::optional<DicomImage> colour(const Meta& m, Channel channel) {
  // A colour space other than these two gives nothing, instead of an image in wrong colours.
  const bool ybr = m.photometric == QLatin1String("YBR_FULL");
  if (!ybr && m.photometric != QLatin1String("RGB")) return std::nullopt;
  std::vector<std::uint8_t> rgb(std::size_t(m.pixels()) * 3);
  for (qint64 i = 0; i < m.pixels(); ++i) {
    const int y = channel(i, 0), cb = channel(i, 1), cr = channel(i, 2);
    std::uint8_t* out = rgb.data() + i * 3;
    // Chroma is centred on 128, so a pixel with both chroma values at 128 comes out as grey with
    // all channels equal to y.
    if (ybr) {
      out[0] = clampByte(y + 1.402 * (cr - 128));
      out[1] = clampByte(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
      out[2] = clampByte(y + 1.772 * (cb - 128));
    } else {
      out[0] = std::uint8_t(y), out[1] = std::uint8_t(cb), out[2] = std::uint8_t(cr);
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
    const SampleMap map = sampleMapOf(m);
    DicomImage image{m.width, m.height, {}, {}, {}};
    // Just one of `gray8`, `gray16` and `rgb` gets filled, and toPng and toRaster pick their way
    // by which one is set.
    if (m.bytesPerSample == 1) {
      std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
      for (qint64 i = 0; i < n; ++i) out[std::size_t(i)] = std::uint8_t(map(byte(i)));
      image.gray8 = std::move(out);
    } else {
      std::vector<std::uint16_t> out(static_cast<std::size_t>(n));
      for (qint64 i = 0; i < n; ++i) out[std::size_t(i)] = std::uint16_t(map(word(i)));
      image.gray16 = std::move(out);
    }
    return image;
  }
  if (m.samples == 1 && m.isPalette()) {
    // Palette indices go in as stored, without the sample map.
    if (m.bytesPerSample == 1) return fromPalette(set, m, byte);
    return fromPalette(set, m, word);
  }
  if (m.samples == 3 && m.bytesPerSample == 1) return colour(m, channel);
  return std::nullopt;
}

// The samples an index maps to, as an iterator, so that a vector is filled
// with them as it is allocated: a film's 12 MB are written once, never zeroed
// first.
template <typename Sample>
struct SampleIterator {
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::uint16_t;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::uint16_t;

  // Points to the caller's callable, which must outlive the iterator.
  const Sample* sample;
  std::ptrdiff_t i;

  std::uint16_t operator*() const { return (*sample)(i); }
  SampleIterator& operator++() {
    ++i;
    return *this;
  }
  SampleIterator operator++(int) { return {sample, i++}; }
  SampleIterator& operator--() {
    --i;
    return *this;
  }
  SampleIterator operator--(int) { return {sample, i--}; }
  SampleIterator& operator-=(std::ptrdiff_t k) {
    i -= k;
    return *this;
  }
  SampleIterator operator-(std::ptrdiff_t k) const { return {sample, i - k}; }
  std::uint16_t operator[](std::ptrdiff_t k) const { return (*sample)(i + k); }
  bool operator<(const SampleIterator& other) const { return i < other.i; }
  SampleIterator& operator+=(std::ptrdiff_t k) {
    i += k;
    return *this;
  }
  SampleIterator operator+(std::ptrdiff_t k) const { return {sample, i + k}; }
  std::ptrdiff_t operator-(const SampleIterator& other) const { return i - other.i; }
  bool operator==(const SampleIterator& other) const { return i == other.i; }
  bool operator!=(const SampleIterator& other) const { return i != other.i; }
};

template <typename Sample>
std::vector<std::uint16_t> generated(qint64 n, const Sample& sample) {
  std::vector<std::uint16_t> out;
  // With random-access iterators, `assign` can measure the distance first and allocate once.
  out.assign(SampleIterator<Sample>{&sample, 0}, SampleIterator<Sample>{&sample, std::ptrdiff_t(n)});
  return out;
}

// 16-bit monochrome samples in one tight pass: the film's first display is
// mostly this loop.
template <bool Big>
std::vector<std::uint16_t> wordsOf(const uchar* bytes, qint64 n, const SampleMap& map) {
  const int shift = map.shift;
  // The mask has at most 16 bits, so narrowing loses nothing and the loop stays in 16-bit values.
  const auto mask = std::uint16_t(map.mask), signBit = std::uint16_t(map.signBit);
  const auto read = [bytes](std::ptrdiff_t i) {
    std::uint16_t v;
    // Copied rather than read through a pointer, since the value may start at an odd address.
    std::memcpy(&v, bytes + i * 2, 2);
    if constexpr (Big) v = std::uint16_t((v >> 8) | (v << 8));
    return v;
  };
  // The same formula as SampleMap's call operator, so the two must be changed together. The choice
  // to invert is made once outside the loop, not for each pixel.
  if (map.invert)
    return generated(n,
                     [&](std::ptrdiff_t i) { return std::uint16_t(mask - (((read(i) >> shift) & mask) ^ signBit)); });
  return generated(n, [&](std::ptrdiff_t i) { return std::uint16_t(((read(i) >> shift) & mask) ^ signBit); });
}

std::optional<DicomImage> fromNative(const DicomDataset& set, const Plan& plan, int frame) {
  const Meta& m = plan.meta;
  const DicomElement& e = *plan.pixels;
  const qint64 n = m.pixels();
  const qint64 frameBytes = m.frameBytes();
  // In range because decodeFrame has checked the frame number and planOf the total length.
  const qint64 start = qint64(frame) * frameBytes;
  QByteArray swapped;
  const uchar* bytes = reinterpret_cast<const uchar*>(e.bytes.data()) + start;
  // 8-bit samples in big-endian OW words are stored with each pair swapped.
  if (m.bytesPerSample == 1 && e.bigEndian && e.hasVr("OW")) {
    swapped.resize(frameBytes);
    // Pairs are counted from the start of the whole value, not of the frame. With frames of 9
    // bytes, frame 1 starts at byte 9, which is stored at position 8.
    for (qint64 j = 0; j < frameBytes; ++j) swapped[j] = char(owByte(e, start + j));
    bytes = reinterpret_cast<const uchar*>(swapped.constData());
  }
  const bool big = e.bigEndian;
  if (m.samples == 1 && m.isMonochrome() && m.bytesPerSample == 2) {
    const SampleMap map = sampleMapOf(m);
    DicomImage image{m.width, m.height, {}, {}, {}};
    image.gray16 = big ? wordsOf<true>(bytes, n, map) : wordsOf<false>(bytes, n, map);
    return image;
  }
  const auto byte = [bytes](qint64 i) { return quint32(bytes[i]); };
  const auto word = [bytes, big](qint64 i) -> quint32 {
    return big ? qFromBigEndian<quint16>(bytes + i * 2) : qFromLittleEndian<quint16>(bytes + i * 2);
  };
  // Planar data holds one full plane per channel. In a 2 x 2 image, green of pixel 1 is byte 1 * 4
  // + 1 = 5 when planar and 1 * 3 + 1 = 4 when interleaved.
  if (m.planar) return fromSamples(set, m, byte, word, [bytes, n](qint64 i, int c) { return bytes[c * n + i]; });
  return fromSamples(set, m, byte, word, [bytes](qint64 i, int c) { return bytes[i * 3 + c]; });
}

// RLE keeps each byte of a sample in a plane of its own, the high byte first.
std::optional<DicomImage> fromPlanes(const DicomDataset& set, const Meta& m,
                                     const std::vector<std::vector<unsigned char>>& planes) {
  const auto at = [&planes](int plane, qint64 i) { return quint32(planes[std::size_t(plane)][std::size_t(i)]); };
  // For 16-bit samples, planes holding 0x12 and 0x34 combine to 0x1234. For colour, plane `c` is
  // channel `c`. The planes are indexed unchecked, and decodeFrame has made sure there are enough
  // of them.
  return fromSamples(
      set, m, [&at](qint64 i) { return at(0, i); }, [&at](qint64 i) { return at(0, i) * 256 + at(1, i); },
      [&at](qint64 i, int c) { return std::uint8_t(at(c, i)); });
}

// ---------------- JPEG ----------------

// The colour transform is read from the file: the Adobe marker's flag when
// it has one, else the photometric interpretation (YBR_* is YCbCr, RGB is not
// transformed).
std::optional<DicomImage> fromJpeg(const Meta& m, QByteArrayView stream, int atLeast) {
  auto jpeg = decodeJpeg(stream, {.ycbcr = m.photometric.startsWith(u"YBR"), .atLeast = atLeast});
  if (!jpeg) return std::nullopt;
  const int width = jpeg->width, height = jpeg->height;
  std::vector<std::uint8_t>& decoded = jpeg->pixels;
  DicomImage image{width, height, {}, {}, {}};
  // The decoder may return a reduced image. The size of the stream is then kept, so that toRaster
  // can still scale from the full dimensions.
  if (width != jpeg->streamWidth || height != jpeg->streamHeight) {
    image.frameWidth = jpeg->streamWidth;
    image.frameHeight = jpeg->streamHeight;
  }
  const std::size_t n = std::size_t(width) * std::size_t(height);
  if (m.isMonochrome()) {
    if (jpeg->channels == 1) {
      // The inversion covers all 8 bits, in place, before the buffer is moved into the image.
      if (m.inverted())
        for (auto& v : decoded) v = std::uint8_t(255 - v);
      image.gray8 = std::move(decoded);
      return image;
    }
    std::vector<std::uint8_t> grey(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = decoded.data() + i * 3;
      // Weighs the channels by their share of brightness; the sum is cut to an integer, not
      // rounded.
      int g = std::clamp(int(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]), 0, 255);
      grey[i] = std::uint8_t(m.inverted() ? 255 - g : g);
    }
    image.gray8 = std::move(grey);
    return image;
  }
  if (jpeg->channels != 3) return std::nullopt;
  image.rgb = std::move(decoded);
  return image;
}

std::optional<DicomImage> decodeFrame(const DicomDataset& set, const Plan& plan, int frame, int atLeast) {
  const Meta& m = plan.meta;
  if (frame < 0 || frame >= m.frames) return std::nullopt;
  if (plan.path == Path::native) return fromNative(set, plan, frame);
  // Guards the index into `plan.frames`, which native data leaves empty and which is why that path
  // returns earlier.
  if (std::size_t(frame) >= plan.frames.size()) return std::nullopt;
  const FrameBytes bytes = frameBytesOf(*plan.pixels->fragments, plan.frames[std::size_t(frame)]);
  if (plan.path == Path::rle) {
    // One plane for each byte of a pixel: 2 for 16-bit grey, 3 for 8-bit RGB.
    const int needed = m.samples * m.bytesPerSample;
    const auto planes = decodeRleSegments(bytes.view, m.pixels(), needed);
    if (!planes || int(planes->size()) < needed) return std::nullopt;
    return fromPlanes(set, m, *planes);
  }
  // `atLeast` takes effect for JPEG alone; the other two paths decode at full size.
  return fromJpeg(m, bytes.view, atLeast);
}

}  // namespace

DicomPixelVerdict dicomPixelVerdict(const DicomDataset& set) noexcept {
  try {
    auto plan = planOf(set);
    if (auto* verdict = std::get_if<DicomPixelVerdict>(&plan)) return *verdict;
    return {DicomPixelSupport::supported, {}};
  } catch (...) {
    // The empty label makes DicomHeader::undecodableLabel fall back to the name of the
    // compression.
    return {DicomPixelSupport::unsupported, {}};
  }
}

std::optional<DicomImage> decodeDicomImage(const DicomDataset& set, int frame, int atLeast) noexcept {
  try {
    // The plan is built anew on each call, so decoding several frames repeats the checks for each
    // of them.
    const auto plan = planOf(set);
    const auto* ready = std::get_if<Plan>(&plan);
    if (!ready) return std::nullopt;
    return decodeFrame(set, *ready, frame, atLeast);
  } catch (...) {
    return std::nullopt;
  }
}

// Hands out the stored words of the first frame without copying, when they need no shift, sign
// change, inversion or byte swap. The pointer leads into the data set's buffer and is valid only
// as long as that buffer is. Callers need decodeDicomImage for whatever is turned away here.
std::optional<DicomGray16InPlace> dicomGray16InPlace(const DicomDataset& set) noexcept {
  if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return std::nullopt;
  try {
    const auto plan = planOf(set);
    const auto* ready = std::get_if<Plan>(&plan);
    if (!ready || ready->path != Path::native) return std::nullopt;
    const Meta& m = ready->meta;
    const DicomElement& e = *ready->pixels;
    if (m.samples != 1 || !m.isMonochrome() || m.bytesPerSample != 2 || e.bigEndian) return std::nullopt;
    const SampleMap map = sampleMapOf(m);
    if (map.shift != 0 || map.signBit != 0 || map.invert) return std::nullopt;
    const char* bytes = e.bytes.data();
    // Reading 16-bit values through a misaligned pointer is undefined, and a value in a file can
    // start at any address.
    if (reinterpret_cast<quintptr>(bytes) % alignof(std::uint16_t) != 0) return std::nullopt;
    // The mask is the largest value the stored bits can hold, 4095 for 12 bits.
    return DicomGray16InPlace{reinterpret_cast<const std::uint16_t*>(bytes), m.width, m.height, int(map.mask)};
  } catch (...) {
    return std::nullopt;
  }
}

QByteArray DicomImage::toPng() const {
  if (gray16) return encodeGray16Png(gray16->data(), width, height);
  QImage image;
  if (gray8) {
    image = QImage(width, height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads each line to a multiple of 4 bytes: a grey row of 5
    // pixels takes 8.
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), gray8->data() + std::size_t(y) * width, std::size_t(width));
  } else if (rgb) {
    image = QImage(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), rgb->data() + std::size_t(y) * width * 3, std::size_t(width) * 3);
  }
  // Also the way out for an image that holds no samples at all.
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
    // The display window is derived from the samples themselves.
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

RasterPtr DicomImage::toRaster(int maxSide) const {
  // A JPEG decoded at reduced size carries its full dimensions here; for other images they are 0
  // and the real size is used.
  const int fullWidth = frameWidth > 0 ? frameWidth : width;
  const int fullHeight = frameHeight > 0 ? frameHeight : height;
  // A limit of 0 or less means none. 16-bit images take this way at any limit, since the averaging
  // below handles 8-bit data.
  if (maxSide <= 0 || maxSide >= std::max(fullWidth, fullHeight) || gray16) {
    RasterPtr raster = toRaster();
    return raster && maxSide > 0 ? raster->downscaled(maxSide) : raster;
  }
  // The target comes from the full frame, so the result has the same size whether the JPEG was
  // decoded whole or reduced.
  const auto [w, h] = RgbaRaster::downscaledSize(fullWidth, fullHeight, maxSide);
  if (gray8) return RgbaRaster::boxAveragedTo(gray8->data(), width, width, height, true, w, h);
  RasterPtr raster = toRaster();
  return raster ? RgbaRaster::boxAveragedTo(raster->rgba().data(), qsizetype(width) * 4, width, height, false, w, h)
                : nullptr;
}

std::optional<QByteArray> dicomToPng(const QByteArray& bytes) noexcept {
  try {
    const auto set = DicomDataset::parse(bytes);
    if (!set) return std::nullopt;
    const auto image = decodeDicomImage(*set);
    if (!image) return std::nullopt;
    QByteArray png = image->toPng();
    // toPng reports failure with an empty array, which is turned into "nothing" here.
    if (png.isEmpty()) return std::nullopt;
    return png;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qiv
