// The decoder against DCMTK: films written by our own generator, converted by
// DCMTK's tools (dcmconv, dcmcrle, dcmcjpeg), decoded by us and by DCMTK's
// dcmj2pnm, whose output is read back and compared pixel by pixel: exact for
// lossless films, a stated worst difference and PSNR for lossy ones.
#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_header.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/dicom/dicom_text.h"

#include "support/dicom_writer.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <random>

namespace qiv {
namespace {

using namespace std::chrono_literals;

// ---------------- the films of our own ----------------

struct Film {
  // The defaults describe grey film with 12-bit values in 16-bit words, 64 * 48 * 2 = 6144 bytes.
  // Each builder below changes what differs.
  int width = 64;
  int height = 48;
  int frames = 1;
  QByteArray photometric = "MONOCHROME2";
  int samples = 1;
  int bitsAllocated = 16;
  int bitsStored = 12;
  // The highest used bit, counted from 0, so it is bitsStored - 1 in each film here. Change the
  // two together.
  int highBit = 11;
  bool isSigned = false;
  // True when the pixels hold one whole channel after another instead of one pixel after another.
  bool planar = false;
  // True when the pixels are indexes; fileOf then writes the three lookup tables as well.
  bool palette = false;
  bool rescale = false;
  // The pixel stream in its stored order, 16-bit samples little endian.
  QByteArray pixels;
};

// Turns numbers into bytes with the low byte first, whatever the machine's own order: 0x0102
// becomes 02 01.
QByteArray le16(const std::vector<std::uint16_t>& v) {
  QByteArray out(qsizetype(v.size()) * 2, '\0');
  for (std::size_t i = 0; i < v.size(); ++i) qToLittleEndian(v[i], out.data() + i * 2);
  return out;
}

// Smooth structure with noise, so JPEG streams run over several fragments.
int texture(int x, int y, int frame, std::mt19937& random) {
  // At most 199 + 39 = 238, so the value fits a byte without wrapping. The generator is passed by
  // reference, so the noise runs on from pixel to pixel and frame to frame, and the shift of 40
  // keeps frames apart.
  return (x * 3 + y * 2 + frame * 40) % 200 + int(random() % 40);
}

Film mono16(bool isSigned = false, bool rescale = false) {
  Film f;
  std::vector<std::uint16_t> v;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      // The mask keeps the ramp within 12 bits. The last pixel gives 63 * 64 + 47 * 5 = 4267,
      // which wraps to 171.
      const int ramp = (x * 64 + y * 5) & 0xfff;
      // Signed values run from 0 * 8 - 16000 = -16000 up to at most 4095 * 8 - 16000 = 16760, so
      // both signs occur and nothing overflows 16 bits.
      v.push_back(isSigned ? std::uint16_t(std::int16_t(ramp * 8 - 16000)) : std::uint16_t(ramp));
    }
  // The signed film uses the whole word, so the sign sits in bit 15.
  if (isSigned) f.bitsStored = 16, f.highBit = 15;
  f.isSigned = isSigned;
  f.rescale = rescale;
  f.pixels = le16(v);
  return f;
}

Film mono8(int width = 64, int height = 48, int frames = 1, QByteArray photometric = "MONOCHROME2") {
  Film f;
  f.width = width, f.height = height, f.frames = frames;
  f.photometric = photometric;
  f.bitsAllocated = f.bitsStored = 8, f.highBit = 7;
  // A fixed seed, because a case's film is built anew on each call and has to have the same pixels
  // every time.
  std::mt19937 random(5);
  // A single frame is a plain ramp that wraps at 256: x = 63, y = 47 gives 299, stored as 43.
  // Several frames take the noisy texture instead, since the ramp does not depend on the frame and
  // would make them all alike.
  for (int k = 0; k < frames; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f.pixels.append(char(frames > 1 ? texture(x, y, k, random) : (x * 4 + y) & 0xff));
  return f;
}

// Three channels that differ everywhere, so a swapped channel shows.
Film colour(QByteArray photometric, bool planar = false, int width = 64, int height = 48) {
  Film f;
  f.width = width, f.height = height;
  f.photometric = photometric;
  f.samples = 3;
  f.bitsAllocated = f.bitsStored = 8, f.highBit = 7;
  f.planar = planar;
  std::mt19937 random(9);
  const int n = width * height;
  QByteArray interleaved;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // One noise value is shared by the three channels of a pixel.
      const int noise = int(random() % 16);
      // Red rises from left to right. In the last of 64 columns it is 63 * 255 / 64 = 251, and
      // noise of 15 would make 266, so the clamp is needed to keep it from wrapping to a dark
      // value.
      interleaved.append(char(std::clamp(x * 255 / width + noise, 0, 255)));
      interleaved.append(char(std::clamp(40 + y * 150 / height + noise, 0, 255)));
      // Blue falls along the diagonal. The last pixel of a 64 by 48 film gives 220 - 110 * 2 = 0
      // before noise; a larger film would go below zero and be clamped.
      interleaved.append(char(std::clamp(220 - (x + y) * 2 + noise, 0, 255)));
    }
  if (!planar) {
    f.pixels = interleaved;
  } else {
    // Reorders RGBRGB into RRGGBB: channel c of pixel i stands at i * 3 + c in the interleaved
    // bytes.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i) f.pixels.append(interleaved[i * 3 + c]);
  }
  return f;
}

// The grey ramp is reused, its values now read as indexes into the 256 entries of the colour
// tables.
Film paletteFilm() {
  Film f = mono8();
  f.photometric = "PALETTE COLOR";
  f.palette = true;
  return f;
}

// Decimal strings are text in DICOM, so -1024 is written as its characters.
QByteArray ds(double v) { return QByteArray::number(v); }

// Writes a film as a complete DICOM file. The elements are added in ascending tag order, as the
// format demands, so a new one belongs at its sorted place. With big set, the writer is asked for
// big-endian output.
QByteArray fileOf(const Film& f, bool big = false) {
  test::DicomWriter w(big);
  w.text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  w.text(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.10.1341.77");
  w.text(0x0008, 0x0060, "CS", "IO");
  w.text(0x0010, 0x0010, "PN", "Doe^John");
  w.us(0x0028, 0x0002, {quint16(f.samples)});
  w.text(0x0028, 0x0004, "CS", f.photometric);
  // Planar configuration has a meaning only with more than one sample per pixel, so grey and
  // palette films leave it out.
  if (f.samples == 3) w.us(0x0028, 0x0006, {quint16(f.planar)});
  // Left out for a single frame, so the reader has to take a missing count as one.
  if (f.frames > 1) w.text(0x0028, 0x0008, "IS", QByteArray::number(f.frames));
  w.us(0x0028, 0x0010, {quint16(f.height)});
  w.us(0x0028, 0x0011, {quint16(f.width)});
  w.us(0x0028, 0x0100, {quint16(f.bitsAllocated)});
  w.us(0x0028, 0x0101, {quint16(f.bitsStored)});
  w.us(0x0028, 0x0102, {quint16(f.highBit)});
  w.us(0x0028, 0x0103, {quint16(f.isSigned)});
  if (f.rescale) {
    // An intercept that would shift every value by -1024. The comparison is made on stored values,
    // so a decoder that applied it to the pixels would be found out.
    w.text(0x0028, 0x1052, "DS", ds(-1024));
    w.text(0x0028, 0x1053, "DS", ds(1));
  }
  if (f.palette) {
    // 256 entries of 16 bits from index 0; each channel its own curve.
    for (quint16 e : {0x1101, 0x1102, 0x1103}) w.us(0x0028, e, {256, 0, 16});
    // Three different curves, so mixed-up tables show. Index 100 becomes red 100, green 155 and
    // blue 700 % 256 = 188.
    const std::function<int(int)> curves[] = {[](int i) { return i; }, [](int i) { return 255 - i; },
                                              [](int i) { return (i * 7) % 256; }};
    for (int c = 0; c < 3; ++c) {
      std::vector<std::uint16_t> table;
      // Times 257 repeats the 8-bit value in both bytes: 188 becomes 0xBCBC and 255 becomes
      // 0xFFFF. The high byte alone gives the level back.
      for (int i = 0; i < 256; ++i) table.push_back(std::uint16_t(curves[c](i) * 257));
      w.words(0x0028, quint16(0x1201 + c), table);
    }
  }
  // The film's bytes are little endian, so they are read back into numbers here and handed over as
  // words, which the writer can store in the order of the file. Other depths go out as bytes, the
  // 32-bit film among them.
  if (f.bitsAllocated == 16) {
    std::vector<std::uint16_t> words(std::size_t(f.pixels.size() / 2));
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = qFromLittleEndian<quint16>(f.pixels.constData() + i * 2);
    w.words(0x7FE0, 0x0010, words);
  } else {
    // Big-endian files hold 8-bit pixels in OW words, as many writers do.
    w.bytes(0x7FE0, 0x0010, big ? "OW" : "OB", f.pixels);
  }
  return w.part10();
}

// ---------------- DCMTK ----------------

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty string when the program is not on the search path; the fixture uses that to skip.
QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Runs one tool to its end and tells whether it succeeded. A tool that fails is reported together
// with its error output. One that cannot start or takes too long just gives false, so callers have
// to check the result.
bool run(const char* name, const QStringList& arguments) {
  QProcess process;
  process.start(tool(name), arguments);
  if (!process.waitForFinished(int(test::safetyNet(60s).count()))) return false;
  if (process.exitCode() != 0) ADD_FAILURE() << name << ": " << process.readAllStandardError().toStdString();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A PGM or PPM, binary (P5, P6) or ASCII (P2, P3), as samples.
struct Pnm {
  int width = 0, height = 0, channels = 0, maxValue = 0;
  std::vector<int> samples;
};

std::optional<Pnm> readPnm(const QByteArray& bytes) {
  qsizetype at = 0;
  // Reads the next word of the header, skipping white space and comments that run from # to the
  // end of the line. It leaves the position on the white space after the word, which the binary
  // branch relies on.
  const auto token = [&]() -> QByteArray {
    while (at < bytes.size() && (std::isspace(uchar(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      else ++at;
    }
    const qsizetype from = at;
    while (at < bytes.size() && !std::isspace(uchar(bytes[at]))) ++at;
    return bytes.mid(from, at - from);
  };
  Pnm pnm;
  const QByteArray magic = token();
  if (magic != "P5" && magic != "P6" && magic != "P2" && magic != "P3") return std::nullopt;
  // P6 and P3 are the colour forms, with three samples per pixel; P5 and P2 are grey.
  pnm.channels = magic == "P6" || magic == "P3" ? 3 : 1;
  pnm.width = token().toInt();
  pnm.height = token().toInt();
  pnm.maxValue = token().toInt();
  // Widened before multiplying, so a large size in the header does not overflow int.
  const qsizetype count = qsizetype(pnm.width) * pnm.height * pnm.channels;
  if (magic == "P5" || magic == "P6") {
    // Exactly one white-space byte separates the header from binary samples. Skipping more would
    // swallow samples that happen to have the value of a space or a newline.
    ++at;
    // Samples take two bytes, high byte first, once the maximum exceeds 255: with 4095 the bytes
    // 01 02 mean 258.
    const int width = pnm.maxValue > 255 ? 2 : 1;
    // A file too short for its stated size is no picture; without the check the loop would read
    // past the end.
    if (bytes.size() - at < count * width) return std::nullopt;
    for (qsizetype i = 0; i < count; ++i) {
      const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at + i * width);
      pnm.samples.push_back(width == 2 ? (p[0] << 8) | p[1] : p[0]);
    }
  } else {
    // In the ASCII forms each sample is a word of its own, so the header's reader serves here too.
    for (qsizetype i = 0; i < count; ++i) pnm.samples.push_back(token().toInt());
  }
  return pnm;
}

// Our decode of one frame as samples in the reference's order.
std::vector<int> samplesOf(const DicomImage& image) {
  // Everything is widened to int, so grey and colour of either depth go through one comparison.
  std::vector<int> out;
  if (image.gray16) out.assign(image.gray16->begin(), image.gray16->end());
  if (image.gray8) out.assign(image.gray8->begin(), image.gray8->end());
  if (image.rgb) out.assign(image.rgb->begin(), image.rgb->end());
  return out;
}

struct Difference {
  int worst = 0;
  // Stays infinite when no sample differs, where the formula would divide by zero, and so passes
  // any lower bound.
  double psnr = INFINITY;
};

// Walks over a and reads b at the same places, so both must have the same length; the caller
// asserts that first.
Difference differenceOf(const std::vector<int>& a, const std::vector<int>& b, int maxValue) {
  Difference d;
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int e = std::abs(a[i] - b[i]);
    d.worst = std::max(d.worst, e);
    squares += double(e) * e;
  }
  // Peak signal to noise in decibels, from the mean squared error. With a maximum of 255, a mean
  // square of 1 gives about 48.1 dB, and the 40 dB asked of lossy films allows a mean square of
  // about 6.5.
  if (squares > 0) d.psnr = 10 * std::log10(double(maxValue) * maxValue / (squares / double(a.size())));
  return d;
}

// ---------------- the table ----------------

enum class Conversion {
  // The file stays as we wrote it. The number of each value goes into the file names that make()
  // builds.
  none,
  implicitLe,
  bigEndian,
  deflated,
  bareBig,
  rle,
  jpegBaseline,
  jpegBaseline444,
  jpegRgb,
  jpegProgressive,
  jpegFragments,
  jpegFragmentsNoTable,
  jpegExtended12,
  jpegLossless,
  // Converted by no tool: fileOf writes the big-endian file itself.
  ourBigEndian
};

// The options that select each encoding. Conversions that need none, such as RLE, which has a tool
// of its own, fall through to the empty list.
QStringList argumentsOf(Conversion c) {
  switch (c) {
    case Conversion::implicitLe: return {QStringLiteral("+ti")};
    case Conversion::bigEndian: return {QStringLiteral("+tb")};
    case Conversion::deflated: return {QStringLiteral("+td")};
    // -F leaves out the file header, so the decoder has to find out the encoding from the data set
    // alone.
    case Conversion::bareBig: return {QStringLiteral("-F"), QStringLiteral("+tb")};
    case Conversion::jpegBaseline: return {QStringLiteral("+eb")};
    case Conversion::jpegBaseline444: return {QStringLiteral("+eb"), QStringLiteral("+s4")};
    case Conversion::jpegRgb: return {QStringLiteral("+eb"), QStringLiteral("+cr")};
    case Conversion::jpegProgressive: return {QStringLiteral("+ep")};
    // Limits each fragment to 1 kB, so that a frame is spread over several.
    case Conversion::jpegFragments: return {QStringLiteral("+eb"), QStringLiteral("+fs"), QStringLiteral("1")};
    case Conversion::jpegFragmentsNoTable:
      return {QStringLiteral("+eb"), QStringLiteral("+fs"), QStringLiteral("1"), QStringLiteral("-ot")};
    case Conversion::jpegExtended12: return {QStringLiteral("+ee")};
    case Conversion::jpegLossless: return {QStringLiteral("+el")};
    default: return {};
  }
}

const char* toolOf(Conversion c) {
  switch (c) {
    // Null tells make() that there is nothing to run.
    case Conversion::none:
    case Conversion::ourBigEndian: return nullptr;
    case Conversion::implicitLe:
    case Conversion::bigEndian:
    case Conversion::deflated:
    case Conversion::bareBig: return "dcmconv";
    case Conversion::rle: return "dcmcrle";
    // Every value not listed above is a JPEG conversion; a new one of another kind needs its own
    // line, or it will be sent to dcmcjpeg.
    default: return "dcmcjpeg";
  }
}

struct Case {
  // Shown when a check fails, and also turned into a file name by make(). The table below fills
  // these fields by position, so a new field belongs at the end.
  const char* name;
  // A function instead of a film, so the pixels are made when a test asks for them and not when
  // the program starts.
  std::function<Film()> film;
  Conversion conversion;
  DicomPixelSupport support;
  // Lossless: 0 and no PSNR bound. Lossy: the worst difference allowed
  // against DCMTK's decode of the same stream, and PSNR >= 40 dB.
  int worst = 0;
  bool lossy = false;
  // For unsupported films, words that the label shown in place of the picture has to contain.
  const char* labelHas = "";
  // DCMTK cannot split frames without an offset table: such a film is held
  // against DCMTK's decode of the same streams with the table.
  std::optional<Conversion> referenceFrom = std::nullopt;
  // A change to the converted file, and DCMTK's decoding options for it.
  std::function<void(const QString& path)> edit = {};
  QStringList referenceOptions = {};
};

// The file is closed when the function returns, so a tool started afterwards sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

// The JPEG stream without its Adobe marker (the item's length set to match),
// its components numbered 1, 2, 3: a stream that says nothing of its colour
// transform, which the JPEG library on its own takes for YCbCr.
void withoutAdobeMarker(const QString& path) {
  QByteArray bytes = readFile(path);
  // FF C0 opens the baseline frame header. The length is given with the literal here and below
  // because one of the patterns contains zero bytes, which would end a plain string.
  const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(frame, 0);
  const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2), frame);
  ASSERT_GT(scan, 0);
  // The component numbers start 10 bytes into the frame header and stand 3 apart; in the scan
  // header they start at 5 and stand 2 apart. So the second one is at frame + 13 and scan + 7.
  // Both are set together because the scan refers to its components by these numbers.
  for (int c = 0; c < 3; ++c) bytes[frame + 10 + 3 * c] = bytes[scan + 5 + 2 * c] = char(c + 1);
  const qsizetype marker = bytes.indexOf(QByteArray("\xFF\xEE", 2));
  ASSERT_GT(marker, 0);
  // The length stored in a JPEG segment counts its own two bytes but not the two of the marker,
  // hence the 2 added: a stored 14 means 16 bytes to remove.
  const int length = 2 + ((uchar(bytes[marker + 2]) << 8) | uchar(bytes[marker + 3]));
  // DICOM items have an even length, so removing an odd number of bytes would leave a broken file.
  ASSERT_EQ(length % 2, 0);
  // The item tag (FFFE,E000) as it lies in a little-endian file. Searching backwards from the
  // marker finds the item that holds it, and its 4-byte length follows the tag.
  const qsizetype item = bytes.lastIndexOf(QByteArray("\xFE\xFF\x00\xE0", 4), marker);
  ASSERT_GT(item, 0);
  // Shortens the item by as much as is cut out. Otherwise the reader would look for the next item
  // too late.
  qToLittleEndian<quint32>(qFromLittleEndian<quint32>(bytes.constData() + item + 4) - quint32(length),
                           bytes.data() + item + 4);
  bytes.remove(marker, length);
  writeFile(path, bytes);
}

void labelledYbr(const QString& path) {
  // Changes the label alone; the JPEG stream inside stays RGB. -nb keeps the tool from leaving a
  // backup file.
  ASSERT_TRUE(
      run("dcmodify", {QStringLiteral("-nb"), QStringLiteral("-m"), QStringLiteral("(0028,0004)=YBR_FULL_422"), path}));
}

// Each row names a film, how it is converted and what the decoder should say of it. Rows without
// numbers after the support value are held to an exact match, since worst is 0 by default.
const Case kCases[] = {
    {"grey 12-bit", [] { return mono16(); }, Conversion::none, DicomPixelSupport::supported},
    {"grey 12-bit implicit", [] { return mono16(); }, Conversion::implicitLe, DicomPixelSupport::supported},
    {"grey 12-bit big endian", [] { return mono16(); }, Conversion::bigEndian, DicomPixelSupport::supported},
    {"grey 12-bit deflated", [] { return mono16(); }, Conversion::deflated, DicomPixelSupport::supported},
    {"grey 8-bit bare big endian", [] { return mono8(); }, Conversion::bareBig, DicomPixelSupport::supported},
    {"grey 8-bit in big-endian OW", [] { return mono8(); }, Conversion::ourBigEndian, DicomPixelSupport::supported},
    {"grey 12-bit RLE", [] { return mono16(); }, Conversion::rle, DicomPixelSupport::supported},
    {"signed 16-bit with rescale", [] { return mono16(true, true); }, Conversion::none, DicomPixelSupport::supported},
    {"signed 16-bit RLE", [] { return mono16(true, true); }, Conversion::rle, DicomPixelSupport::supported},
    // DCMTK inverts through a rounded table: 255 - v there is off by one for
    // half the levels; ours is the exact 255 - v.
    {"MONOCHROME1", [] { return mono8(64, 48, 1, "MONOCHROME1"); }, Conversion::none, DicomPixelSupport::supported, 1},
    {"MONOCHROME1 RLE", [] { return mono8(64, 48, 1, "MONOCHROME1"); }, Conversion::rle, DicomPixelSupport::supported,
     1},
    {"MONOCHROME1 JPEG", [] { return mono8(64, 48, 1, "MONOCHROME1"); }, Conversion::jpegBaseline,
     DicomPixelSupport::supported, 2, true},
    {"grey multi-frame RLE", [] { return mono8(96, 64, 3); }, Conversion::rle, DicomPixelSupport::supported},
    {"grey JPEG, one frame in fragments", [] { return mono8(256, 192, 1); }, Conversion::jpegFragments,
     DicomPixelSupport::supported, 2, true},
    {"grey multi-frame JPEG, fragments and offset table", [] { return mono8(256, 192, 3); }, Conversion::jpegFragments,
     DicomPixelSupport::supported, 2, true},
    {"grey multi-frame JPEG, fragments without offset table", [] { return mono8(256, 192, 3); },
     Conversion::jpegFragmentsNoTable, DicomPixelSupport::supported, 2, true, "", Conversion::jpegFragments},
    {"RGB", [] { return colour("RGB"); }, Conversion::none, DicomPixelSupport::supported},
    {"RGB planar", [] { return colour("RGB", true); }, Conversion::none, DicomPixelSupport::supported},
    {"RGB RLE", [] { return colour("RGB"); }, Conversion::rle, DicomPixelSupport::supported},
    // DCMTK's YCbCr to RGB is fixed-point, 2 levels at most from the exact one.
    {"YBR_FULL", [] { return colour("YBR_FULL"); }, Conversion::none, DicomPixelSupport::supported, 2},
    {"YBR_FULL RLE", [] { return colour("YBR_FULL"); }, Conversion::rle, DicomPixelSupport::supported, 2},
    {"palette", [] { return paletteFilm(); }, Conversion::none, DicomPixelSupport::supported},
    {"palette RLE", [] { return paletteFilm(); }, Conversion::rle, DicomPixelSupport::supported},
    {"JPEG YBR_FULL_422", [] { return colour("RGB"); }, Conversion::jpegBaseline, DicomPixelSupport::supported, 2,
     true},
    {"JPEG YBR_FULL", [] { return colour("RGB"); }, Conversion::jpegBaseline444, DicomPixelSupport::supported, 2, true},
    {"JPEG RGB without a colour transform", [] { return colour("RGB"); }, Conversion::jpegRgb,
     DicomPixelSupport::supported, 2, true},
    // No Adobe marker, no JFIF marker: the photometric interpretation says RGB.
    {"JPEG RGB without a colour transform or a marker", [] { return colour("RGB"); }, Conversion::jpegRgb,
     DicomPixelSupport::supported, 2, true, "", std::nullopt, withoutAdobeMarker},
    // The Adobe marker's flag wins over a label that says YCbCr.
    {"JPEG without a colour transform labelled YBR_FULL_422", [] { return colour("RGB"); }, Conversion::jpegRgb,
     DicomPixelSupport::supported, 2, true, "", Conversion::jpegRgb, labelledYbr},
    {"JPEG progressive", [] { return colour("RGB"); }, Conversion::jpegProgressive, DicomPixelSupport::supported, 2,
     true},
    {"JPEG 12-bit", [] { return mono16(); }, Conversion::jpegExtended12, DicomPixelSupport::unsupported, 0, false,
     "12-bit"},
    {"JPEG lossless", [] { return mono16(); }, Conversion::jpegLossless, DicomPixelSupport::unsupported, 0, false,
     "JPEG Lossless"},
    {"16-bit RGB",
     [] {
       Film f = colour("RGB");
       f.bitsAllocated = f.bitsStored = 16, f.highBit = 15;
       // Doubled to 64 * 48 * 3 * 2 = 18432 bytes, the length that 16-bit samples need. The film
       // has to be refused for its format and not for missing pixels.
       f.pixels = f.pixels + f.pixels;
       return f;
     },
     Conversion::none, DicomPixelSupport::unsupported, 0, false, "16-bit RGB"},
    {"native YBR_FULL_422",
     [] {
       Film f = colour("YBR_FULL_422");
       // With colour halved across, a pixel takes two bytes on average: 64 * 48 * 2 = 6144 of the
       // 9216 bytes are kept, so the length fits the label.
       f.pixels.truncate(f.width * f.height * 2);
       return f;
     },
     Conversion::none, DicomPixelSupport::unsupported, 0, false, "YBR_FULL_422"},
    {"1-bit",
     [] {
       Film f = mono8();
       f.bitsAllocated = f.bitsStored = 1, f.highBit = 0;
       // Eight pixels to a byte, 3072 / 8 = 384 bytes.
       f.pixels.truncate(f.width * f.height / 8);
       return f;
     },
     Conversion::none, DicomPixelSupport::unsupported, 0, false, "Explicit VR Little Endian, 1-bit samples"},
    {"32-bit",
     [] {
       Film f = mono16();
       f.bitsAllocated = f.bitsStored = 32, f.highBit = 31;
       // 6144 bytes of 16-bit samples doubled to the 12288 that 32-bit samples take.
       f.pixels = f.pixels + f.pixels;
       return f;
     },
     Conversion::none, DicomPixelSupport::unsupported, 0, false, "Explicit VR Little Endian, 32-bit samples"},
};

class DicomReferenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"dcmconv", "dcmcrle", "dcmcjpeg", "dcmj2pnm"})
      if (tool(name).isEmpty()) GTEST_SKIP() << "DCMTK's tools are not installed";
  }
  // Runs before each test and skips it when a tool is missing, before any film is written.
  void SetUp() override {
    for (const char* name : {"dcmconv", "dcmcrle", "dcmcjpeg", "dcmj2pnm"})
      if (tool(name).isEmpty()) GTEST_SKIP() << "DCMTK's tools are not installed";
  }

  // The case's file, written by us and converted by DCMTK.
  QString make(const Case& c) { return make(c, c.conversion, true); }
  // The conversion and the edit are passed apart from the case, so the reference file can be made
  // from the same film with another conversion or without the edit.
  QString make(const Case& c, Conversion conversion, bool edited) {
    const Film film = c.film();
    // The name carries the conversion's number and an e for edited files. The film relabelled as
    // YBR_FULL_422 uses jpegRgb, number 8, for both its files, so the ending .8e.dcm against
    // .8.dcm is what keeps one from overwriting the other.
    const QString base = dir_.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') +
                                       QStringLiteral(".%1%2.dcm").arg(int(conversion)).arg(edited ? "e" : ""));
    QFile out(base + QStringLiteral(".in"));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fileOf(film, conversion == Conversion::ourBigEndian));
    // Closed before the tool starts, so that no bytes are still waiting in the buffer.
    out.close();
    if (!toolOf(conversion)) {
      QFile::rename(base + QStringLiteral(".in"), base);
      return base;
    }
    EXPECT_TRUE(run(toolOf(conversion), argumentsOf(conversion) << base + QStringLiteral(".in") << base));
    // Edits work on the converted file, since they change the JPEG stream or the label the tool
    // has written.
    if (c.edit && edited) c.edit(base);
    return base;
  }

  // DCMTK's decode of one frame (1 the first): stored values, no rescale, no window.
  std::optional<Pnm> reference(const QString& file, int frame, int bitsStored, bool sixteen,
                               const QStringList& options) {
    const QString out = file + QStringLiteral(".%1.pnm").arg(frame);
    QStringList arguments = QStringList{QStringLiteral("-M"), QStringLiteral("+F"), QString::number(frame)} + options;
    // Grey of 16 bits is asked for at its stored depth, 12 bits for the default film; the 8-bit
    // output would throw away the lower levels before they could be compared.
    if (sixteen) arguments << QStringLiteral("+opn") << QString::number(bitsStored);
    else arguments << QStringLiteral("+op");
    if (!run("dcmj2pnm", arguments << file << out)) return std::nullopt;
    return readPnm(readFile(out));
  }

  // Made anew for each test and deleted with its contents afterwards.
  QTemporaryDir dir_;
};

TEST_F(DicomReferenceTest, EveryFilmDecodesAsDcmtkDecodesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Film film = c.film();
    const QString file = make(c);
    // A case with a reference conversion gets a second, unedited file for DCMTK to decode; the
    // others have DCMTK decode the very file we decode.
    const QString referenceFile = c.referenceFrom ? make(c, *c.referenceFrom, false) : file;
    const QByteArray bytes = readFile(file);
    const auto set = DicomDataset::parse(bytes);
    ASSERT_TRUE(set.has_value());
    const auto header = readDicomHeader(*set);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->pixelSupport, c.support) << header->pixelLabel.toStdString();
    if (c.support != DicomPixelSupport::supported) {
      EXPECT_TRUE(header->undecodableLabel().contains(QLatin1String(c.labelHas)))
          << header->undecodableLabel().toStdString();
      // The label is for people, so it has to name the format in words and not by its identifier.
      EXPECT_FALSE(header->undecodableLabel().contains(QLatin1String("1.2.840")))
          << header->undecodableLabel().toStdString();
      // The header's verdict and the decoder have to agree: what is called unsupported gives no
      // image either.
      EXPECT_FALSE(decodeDicomImage(*set).has_value());
      continue;
    }
    for (int frame = 0; frame < film.frames; ++frame) {
      SCOPED_TRACE(frame);
      const auto ours = decodeDicomImage(*set, frame);
      ASSERT_TRUE(ours.has_value());
      const bool sixteen = ours->gray16.has_value();
      // Our frames count from 0 and DCMTK's from 1, hence frame + 1.
      const auto theirs = reference(referenceFile, frame + 1, film.bitsStored, sixteen, c.referenceOptions);
      ASSERT_TRUE(theirs.has_value());
      ASSERT_EQ(theirs->width, ours->width);
      ASSERT_EQ(theirs->height, ours->height);
      ASSERT_EQ(theirs->channels, ours->rgb ? 3 : 1);
      const std::vector<int> mine = samplesOf(*ours);
      // The sizes have to match before the difference is taken, because that reads both lists at
      // the same positions.
      ASSERT_EQ(mine.size(), theirs->samples.size());
      const Difference d = differenceOf(mine, theirs->samples, theirs->maxValue);
      EXPECT_LE(d.worst, c.worst);
      if (c.lossy) EXPECT_GE(d.psnr, 40.0);
      // A frame that is not the first is its own picture, not the first again.
      if (frame > 0) EXPECT_NE(mine, samplesOf(*decodeDicomImage(*set, 0)));
    }
    // Frames run from 0 to frames - 1, so the count itself is the first number out of range.
    EXPECT_FALSE(decodeDicomImage(*set, film.frames).has_value());
  }
}

// A file cut anywhere gives no picture and no crash: at every sixteenth of its
// length, the pixels are cut (or missing), never padded.
TEST_F(DicomReferenceTest, EveryFilmCutShortIsNoPicture) {
  for (const Case& c : kCases) {
    if (c.support != DicomPixelSupport::supported) continue;
    SCOPED_TRACE(c.name);
    const QByteArray bytes = readFile(make(c));
    // Stops at 15, because 16 sixteenths would be the whole file.
    for (int k = 1; k < 16; ++k) {
      SCOPED_TRACE(k);
      // Multiplied before dividing, so the cut is not rounded down early: 1000 bytes at k = 3 give
      // 3000 / 16 = 187.
      const QByteArray cut = bytes.left(bytes.size() * k / 16);
      const auto set = DicomDataset::parse(cut);
      // A file cut too early to be parsed at all has been refused already.
      if (!set) continue;
      EXPECT_FALSE(decodeDicomImage(*set).has_value());
      if (const auto header = readDicomHeader(*set)) {
        EXPECT_NE(header->pixelSupport, DicomPixelSupport::supported);
        // Without the pixel element the status only has to be something other than supported. Once
        // the element is there, the cut has hit the pixels, and the verdict has to be damaged and
        // not unsupported.
        if (set->element(kDicomPixelData)) {
          EXPECT_EQ(header->pixelSupport, DicomPixelSupport::damaged);
          EXPECT_TRUE(header->undecodableLabel().startsWith(u"damaged file"))
              << header->undecodableLabel().toStdString();
        }
      }
    }
  }
}

// A JPEG stream that stops before its end inside a file whose items are whole
// (the writer's fault, not the transfer's) is damaged too.
TEST_F(DicomReferenceTest, AJpegStreamCutInsideWholeItemsIsDamaged) {
  // Finds the case by its name and uses it without a check, so whoever renames it in the table has
  // to rename it here.
  const Case& c = *std::find_if(std::begin(kCases), std::end(kCases), [](const Case& c) {
    return QLatin1String(c.name) == QLatin1String("grey multi-frame JPEG, fragments and offset table");
  });
  const QByteArray bytes = readFile(make(c));
  const auto set = DicomDataset::parse(bytes);
  ASSERT_TRUE(set.has_value());
  const auto& fragments = *set->element(kDicomPixelData)->fragments;
  ASSERT_GT(fragments.size(), 6u) << "each frame spans several fragments";
  // Overwrite the first frame's end-of-image marker and the bytes before it.
  QByteArray broken = bytes;
  const auto* f0 = set->element(kDicomPixelData);
  ASSERT_NE(f0, nullptr);
  // FF D9 ends a JPEG image. The first one in the file belongs to the first frame.
  const qsizetype eoi = broken.indexOf(QByteArray("\xFF\xD9", 2));
  ASSERT_GT(eoi, 0);
  // Zeroes 64 bytes and the 2 of the marker in place. Nothing is removed, so the item lengths and
  // the offset table still fit and only the JPEG stream is broken.
  for (qsizetype i = eoi - 64; i < eoi + 2; ++i) broken[i] = '\0';
  const auto damaged = DicomDataset::parse(broken);
  ASSERT_TRUE(damaged.has_value());
  EXPECT_EQ(readDicomHeader(*damaged)->pixelSupport, DicomPixelSupport::damaged);
  EXPECT_FALSE(decodeDicomImage(*damaged).has_value());
  // The stream's other frames stay whole.
  EXPECT_TRUE(decodeDicomImage(*set, 1).has_value());
}

// ---------------- names ----------------

QByteArray esc(const char* s) { return QByteArray("\x1b") + s; }

struct NameCase {
  const char* name;
  QByteArray characterSet;
  QByteArray bytes;
  QString expected;
  // DCMTK here converts through iconv, which has no ISO 2022 code extensions:
  // those names are held against the standard's own examples alone.
  bool dcmtkConverts = true;
};

// In a name, = separates the groups in different scripts and ^ the parts within a group. The
// Japanese name returns to ASCII before each separator, while the Korean one announces its set
// again after each. In the Japanese name the four bytes 3B 33 45 44 are two characters of two
// bytes each.
const NameCase kNames[] = {
    {"Latin-1", "ISO_IR 100", "M\xfcller^J\xe9r\xf4me", QStringLiteral("Müller^Jérôme")},
    {"Arabic", "ISO_IR 127", "\xe5\xcd\xe5\xcf^\xd9\xe4\xea", QStringLiteral("محمد^علي")},
    {"Cyrillic", "ISO_IR 144", "\xbb\xee\xdc\xd8\xe1^\xb8\xd2\xd0\xdd", QStringLiteral("Люмис^Иван")},
    {"UTF-8", "ISO_IR 192", "\xd8\xb1\xd8\xb6\xd8\xa7\xdb\x8c\xdb\x8c^\xd8\xb9\xd9\x84\xdb\x8c",
     QStringLiteral("رضایی^علی")},
    {"Japanese, ISO 2022 IR 87", "\\ISO 2022 IR 87",
     "Yamada^Tarou=" + esc("$B") + "\x3b\x33\x45\x44" + esc("(B") + "^" + esc("$B") + "\x42\x40\x4f\x3a" + esc("(B") +
         "=" + esc("$B") + "\x24\x64\x24\x5e\x24\x40" + esc("(B") + "^" + esc("$B") + "\x24\x3f\x24\x6d\x24\x26" +
         esc("(B"),
     QStringLiteral("Yamada^Tarou=山田^太郎=やまだ^たろう"), false},
    {"Korean, ISO 2022 IR 149", "\\ISO 2022 IR 149",
     "Hong^Gildong=" + esc("$)C") + "\xfb\xf3^" + esc("$)C") + "\xd1\xce\xd4\xd7=" + esc("$)C") + "\xc8\xab^" +
         esc("$)C") + "\xb1\xe6\xb5\xbf",
     QStringLiteral("Hong^Gildong=洪^吉洞=홍^길동"), false},
    {"Greek in a code extension", "ISO 2022 IR 6\\ISO 2022 IR 126",
     "Dionysios=" + esc("-F") + "\xc4\xe9\xef\xed\xfd\xf3\xe9\xef\xf2", QStringLiteral("Dionysios=Διονύσιος")},
    {"GB18030", "GB18030", "Wang^XiaoDong=\xcd\xf5^\xd0\xa1\xb6\xab", QStringLiteral("Wang^XiaoDong=王^小东")},
};

// A file without any image elements, so the header has to be readable from the text alone. The
// patient number ID-7 is the same in all of them.
QByteArray nameFile(const QByteArray& characterSet, const QByteArray& name) {
  test::DicomWriter w;
  w.text(0x0008, 0x0005, "CS", characterSet);
  w.text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  w.text(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.10.1341.78");
  w.text(0x0010, 0x0010, "PN", name);
  w.text(0x0010, 0x0020, "LO", "ID-7");
  return w.part10();
}

// Each name reads as its characters, the same as DCMTK's conversion of the
// file to UTF-8, and matches its patient.
TEST_F(DicomReferenceTest, NamesReadInTheirCharacterSet) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    // The same path serves every round; opening it for writing empties it first.
    const QString path = dir_.filePath(QStringLiteral("name.dcm"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(nameFile(c.characterSet, c.bytes));
    out.close();
    const auto header = readDicomHeader(readFile(path));
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(header->namesDecoded);
    EXPECT_EQ(header->patientName, c.expected);
    if (c.dcmtkConverts) {
      const QString utf8 = dir_.filePath(QStringLiteral("name_utf8.dcm"));
      ASSERT_TRUE(run("dcmconv", {QStringLiteral("+U8"), path, utf8}));
      const auto converted = readDicomHeader(readFile(utf8));
      // The converted file is read by the same code, so both names are compared as decoded text
      // and not as bytes.
      ASSERT_TRUE(converted.has_value());
      EXPECT_EQ(header->patientName, converted->patientName);
    }

    // The patient as the clinic wrote the name's first group; the groups in
    // other scripts are not compared with it.
    const QStringList parts = c.expected.split(u'=').first().split(u'^');
    // The given name stands before the family name here, the reverse of the file's order. The
    // number p1 differs from the file's ID-7, so the match has to come from the name.
    const DicomPatientFacts patient{QStringLiteral("p1"), std::nullopt, parts.value(1),
                                    parts.value(0),       std::nullopt, std::nullopt};
    EXPECT_EQ(matchDicomPatient(patient, *header), DicomPatientMatch::same);
  }
}

// A set the app has no decoder for keeps its bytes visible as bytes, and the
// name is no evidence: never "different".
TEST(DicomTextTest, AnUnknownSetKeepsTheBytesAndMatchesAsUnknown) {
  const auto header = readDicomHeader(nameFile("ISO_IR 999", "Sm\xe9th^J\xf6"));
  ASSERT_TRUE(header.has_value());
  EXPECT_FALSE(header->namesDecoded);
  // Each byte that cannot be read is written out as a backslash, x and two hex digits; the ASCII
  // letters around it stay as they are.
  EXPECT_EQ(header->patientName, QStringLiteral("Sm\\xE9th^J\\xF6"));
  EXPECT_EQ(header->patientId, QStringLiteral("ID-7"));
  const DicomPatientFacts someoneElse{QStringLiteral("p1"),    std::nullopt, QStringLiteral("Mary"),
                                      QStringLiteral("Jones"), std::nullopt, std::nullopt};
  // Mary Jones shares nothing with the file's name, yet the answer is unknown, because a name that
  // could not be decoded proves no difference.
  EXPECT_EQ(matchDicomPatient(someoneElse, *header), DicomPatientMatch::unknown);
  // ID7 matches the file's ID-7, so the hyphen does not count, and the number decides although the
  // name is unreadable.
  const DicomPatientFacts byId{QStringLiteral("ID7"),   std::nullopt, QStringLiteral("Mary"),
                               QStringLiteral("Jones"), std::nullopt, std::nullopt};
  EXPECT_EQ(matchDicomPatient(byId, *header), DicomPatientMatch::same);

  // An escape to a set nobody named, and bytes a set cannot hold.
  EXPECT_EQ(decodeDicomText(esc("$(Q") + "ab", QStringLiteral("\\ISO 2022 IR 87")), std::nullopt);
  // Neither FF nor FE can occur in UTF-8.
  EXPECT_EQ(decodeDicomText("\xff\xfe", QStringLiteral("ISO_IR 192")), std::nullopt);
  // The empty first value stands for plain ASCII, which has no E9, so the byte is refused and not
  // read as Latin-1.
  EXPECT_EQ(decodeDicomText("Doe\xe9", QStringLiteral("\\ISO 2022 IR 87")), std::nullopt);
  // Latin-1 stays the reading of a file that names no set.
  EXPECT_EQ(decodeDicomText("M\xfcller", QString()), QStringLiteral("Müller"));
}

}  // namespace
}  // namespace qiv
