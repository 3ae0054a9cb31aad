// A DICOM film's first display and its PNG: the app's own reader and decoder
// against DCMTK decoding the same file, interleaved in one process, on one
// core. The film is a 16-bit 3000 x 2000 sensor image (12 bits stored),
// native explicit little endian (12 MB) and the same in RLE, and an 8-bit
// copy of it as baseline JPEG in 8 KB fragments (a frame over many items).
// The app's side is the viewer's: the file read, then the renderer's decode
// of the full film (RadiographRenderer::decodePicture).
// When written, DCMTK took about 24 ms (native) and 57 ms (RLE); Qt's default
// PNG compression of such a film about 2 s.
#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"
#include "data/imaging/radiograph_renderer.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <random>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrploss.h>

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

std::vector<Uint16> filmSamples() {
  std::mt19937 random(17);
  std::vector<Uint16> v(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Smooth anatomy with sensor noise: RLE finds runs only in the flat parts.
      const int base = (x / 40) * 20 + (y / 50) * 10;
      v[std::size_t(y) * kWidth + x] = Uint16(std::min(4095, base + int(random() % 8)));
    }
  }
  return v;
}

bool writeFilm(const QString& path, E_TransferSyntax syntax, bool eightBit = false) {
  DcmFileFormat file;
  DcmDataset* set = file.getDataset();
  set->putAndInsertString(DCM_SOPClassUID, UID_DigitalIntraOralXRayImageStorageForPresentation);
  set->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.10.1341.9.1");
  set->putAndInsertString(DCM_Modality, "IO");
  set->putAndInsertUint16(DCM_Rows, kHeight);
  set->putAndInsertUint16(DCM_Columns, kWidth);
  set->putAndInsertUint16(DCM_BitsAllocated, eightBit ? 8 : 16);
  set->putAndInsertUint16(DCM_BitsStored, eightBit ? 8 : 12);
  set->putAndInsertUint16(DCM_HighBit, eightBit ? 7 : 11);
  set->putAndInsertUint16(DCM_PixelRepresentation, 0);
  set->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  set->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  const auto samples = filmSamples();
  if (eightBit) {
    std::vector<Uint8> bytes(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) bytes[i] = Uint8(samples[i] >> 4);
    set->putAndInsertUint8Array(DCM_PixelData, bytes.data(), static_cast<unsigned long>(bytes.size()));
  } else {
    set->putAndInsertUint16Array(DCM_PixelData, samples.data(), static_cast<unsigned long>(samples.size()));
  }
  const DJ_RPLossy quality(90);
  const DcmRepresentationParameter* parameters = syntax == EXS_JPEGProcess1 ? &quality : nullptr;
  if (syntax != EXS_LittleEndianExplicit && set->chooseRepresentation(syntax, parameters).bad()) return false;
  return file.saveFile(path.toLocal8Bit().constData(), syntax).good();
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

qiv::RasterPtr firstDisplay(const QString& path) {
  return qiv::RadiographRenderer::decodePicture(readAll(path), true, 0);
}

void dcmtkDisplay(const QString& path) {
  DicomImage image(path.toLocal8Bit().constData());
  image.setWindow(2048, 4000);
  benchmark::DoNotOptimize(image.getOutputData(8));
}

void firstDisplays() {
  DcmRLEDecoderRegistration::registerCodecs();
  DcmRLEEncoderRegistration::registerCodecs();
  DJDecoderRegistration::registerCodecs();
  // 8 KB fragments with their offset table, as modality software writes them.
  DJEncoderRegistration::registerCodecs(ECC_lossyYCbCr, EUC_default, OFFalse, 0, 0, 8);
  QTemporaryDir dir;
  const QString native = dir.filePath(QStringLiteral("native.dcm"));
  const QString rle = dir.filePath(QStringLiteral("rle.dcm"));
  const QString jpeg = dir.filePath(QStringLiteral("jpeg.dcm"));
  const bool made = writeFilm(native, EXS_LittleEndianExplicit) && writeFilm(rle, EXS_RLELossless) &&
                    writeFilm(jpeg, EXS_JPEGProcess1, true);
  qiv::RasterPtr shown;
  const auto nativePair = qiv::bench::interleave(
      9, [&] { shown = firstDisplay(native); }, [&] { dcmtkDisplay(native); });
  const bool nativeOk = made && shown && shown->width() == kWidth;
  qiv::bench::report({QStringLiteral("DICOM film's first display, 6 Mpx 16-bit native"),
                      qiv::bench::millis(nativePair.subject), qiv::bench::millis(nativePair.baseline),
                      qiv::bench::ratioText(nativePair.ratio), QStringLiteral("<= 100 ms and <= 1.0x DCMTK"),
                      nativeOk && nativePair.subject.median <= 0.100 && nativePair.ratio.median <= 1.0});

  qiv::RasterPtr shownRle;
  const auto rlePair = qiv::bench::interleave(
      9, [&] { shownRle = firstDisplay(rle); }, [&] { dcmtkDisplay(rle); });
  const bool rleOk = made && shownRle && shownRle->rgba() == shown->rgba();
  qiv::bench::report({QStringLiteral("DICOM film's first display, 6 Mpx 16-bit RLE"),
                      qiv::bench::millis(rlePair.subject), qiv::bench::millis(rlePair.baseline),
                      qiv::bench::ratioText(rlePair.ratio), QStringLiteral("<= 1.2x DCMTK"),
                      rleOk && rlePair.ratio.median <= 1.2});

  // Every fragment of the frame, joined, through libjpeg-turbo; DCMTK's own
  // IJG decoder on the other side.
  qiv::RasterPtr shownJpeg;
  const auto jpegPair = qiv::bench::interleave(
      9, [&] { shownJpeg = firstDisplay(jpeg); }, [&] { dcmtkDisplay(jpeg); });
  const auto jpegSet = qiv::DicomDataset::parse(readAll(jpeg));
  const auto* jpegPixels = jpegSet ? jpegSet->element(qiv::kDicomPixelData) : nullptr;
  const std::size_t fragments = jpegPixels && jpegPixels->fragments ? jpegPixels->fragments->size() : 0;
  const bool jpegOk = made && shownJpeg && shownJpeg->width() == kWidth && fragments > 4;
  qiv::bench::report({QStringLiteral("DICOM film's first display, 6 Mpx 8-bit JPEG in %1 fragments").arg(fragments),
                      qiv::bench::millis(jpegPair.subject), qiv::bench::millis(jpegPair.baseline),
                      qiv::bench::ratioText(jpegPair.ratio), QStringLiteral("<= 1.0x DCMTK"),
                      jpegOk && jpegPair.ratio.median <= 1.0});

  // The film's PNG, made once per film for its later openings, against the
  // image library's default compression of the same picture.
  const auto image = qiv::decodeDicomImage(*qiv::DicomDataset::parse(readAll(native)));
  QImage same(kWidth, kHeight, QImage::Format_Grayscale16);
  for (int y = 0; y < kHeight; ++y)
    memcpy(same.scanLine(y), image->gray16->data() + std::size_t(y) * kWidth, kWidth * 2);
  QByteArray png;
  const auto encodePair = qiv::bench::interleave(
      3, [&] { png = image->toPng(); },
      [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(same);
        benchmark::DoNotOptimize(bytes.data());
      });
  qiv::bench::report({QStringLiteral("DICOM film's PNG, 6 Mpx 16-bit"), qiv::bench::millis(encodePair.subject),
                      qiv::bench::millis(encodePair.baseline), qiv::bench::ratioText(encodePair.ratio),
                      QStringLiteral("<= 150 ms and <= 0.1x default compression"),
                      !png.isEmpty() && encodePair.subject.median <= 0.150 && encodePair.ratio.median <= 0.1});
  // The film's raster from its PNG, as the viewer opens a stored film,
  // against the image library decoding the same bytes to 16-bit grey alone.
  qiv::RasterPtr decoded;
  const auto decodePair = qiv::bench::interleave(
      9, [&] { decoded = qiv::decodeRaster(png); },
      [&] {
        const QImage plain = QImage::fromData(png, "PNG");
        if (plain.format() != QImage::Format_Grayscale16) qFatal("the PNG is not 16-bit grey");
        benchmark::DoNotOptimize(plain.constBits());
      });
  const auto* grey = dynamic_cast<const qiv::Gray16Raster*>(decoded.get());
  qiv::bench::report({QStringLiteral("DICOM film's PNG decoded, 6 Mpx 16-bit"), qiv::bench::millis(decodePair.subject),
                      qiv::bench::millis(decodePair.baseline) + QStringLiteral(" (QImage alone)"),
                      qiv::bench::ratioText(decodePair.ratio), QStringLiteral("<= 30 ms"),
                      grey && grey->values() == *image->gray16 && decodePair.subject.median <= 0.030});
}
QIV_BENCH_GOAL(firstDisplays);

}  // namespace
