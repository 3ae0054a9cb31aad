// A radiology page of 40 films, shown to its last thumbnail: the renderer's
// thumbnailSource of 40 native 16-bit 3000 x 2000 DICOM films on disk, all
// asked at once with empty caches, through its gate of two decodes, on two
// cores, until the last one resolves. Baseline: DCMTK decoding the same files
// and scaling each to 384 (createScaledImage), two at a time. Interleaved.
// Measured when the goal was set: DCMTK about 365 ms; a path that first made
// each film's full display form about 1.09 s.
// The same 40 films as 8-bit baseline JPEG (in 8 KB fragments, as modality
// software writes them), against DCMTK's own decoder doing the same.
#include "core/utils/app_support_dir.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "support/dicom_film.h"

#include "bench_goal.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrentMap>
#include <random>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrploss.h>

namespace {

using namespace qiv;

constexpr int kFilms = 40;
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

QCoro::Task<> showThumbnail(RadiographRenderer& renderer, Radiograph film, int& done, bool& failed) {
  try {
    if (!co_await renderer.thumbnailSource(film)) failed = true;
  } catch (...) {
    failed = true;
  }
  ++done;
}

using Samples = std::function<std::uint16_t(int x, int y)>;

// The 40 films, each its own anatomy and noise as forty exposures would be,
// given one after the other as the stored value of each pixel (12 bits used)
// and saved as `save` writes them.
std::vector<Radiograph> savedFilms(const std::function<QByteArray(const Samples&)>& save) {
  std::vector<Radiograph> films;
  std::mt19937 random(7);
  for (int i = 0; i < kFilms; ++i) {
    const int shift = int(random() % 400);
    const QByteArray bytes = save([&random, shift](int x, int y) {
      return std::uint16_t(std::min(4095, 400 + shift + (x / 40) * 20 + (y / 50) * 10 + int(random() % 64)));
    });
    Radiograph film;
    film.id = QStringLiteral("film-%1").arg(i);
    film.source = QStringLiteral("dicom");
    film.localPath = RadiographStorage().saveBytes(bytes, QStringLiteral("dcm"));
    films.push_back(film);
  }
  return films;
}

// The film's top 8 bits as baseline JPEG at quality 90, written by DCMTK.
QByteArray jpegDicomFilm(const Samples& sample, const QString& scratch) {
  std::vector<Uint8> pixels(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) pixels[std::size_t(y) * kWidth + x] = Uint8(sample(x, y) >> 4);
  DcmFileFormat file;
  DcmDataset* set = file.getDataset();
  set->putAndInsertString(DCM_SOPClassUID, UID_DigitalIntraOralXRayImageStorageForPresentation);
  set->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.10.1341.9.2");
  set->putAndInsertString(DCM_Modality, "IO");
  set->putAndInsertUint16(DCM_Rows, kHeight);
  set->putAndInsertUint16(DCM_Columns, kWidth);
  set->putAndInsertUint16(DCM_BitsAllocated, 8);
  set->putAndInsertUint16(DCM_BitsStored, 8);
  set->putAndInsertUint16(DCM_HighBit, 7);
  set->putAndInsertUint16(DCM_PixelRepresentation, 0);
  set->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  set->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  set->putAndInsertUint8Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
  const DJ_RPLossy quality(90);
  if (set->chooseRepresentation(EXS_JPEGProcess1, &quality).bad() ||
      file.saveFile(scratch.toLocal8Bit().constData(), EXS_JPEGProcess1).bad())
    return {};
  QFile saved(scratch);
  return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
}

// The renderer's thumbnails of every film against DCMTK's, two at a time.
void timeThumbnails(const std::vector<Radiograph>& films, bool made, const QString& name, bool withCeiling) {
  bool failed = !made;
  QThreadPool pair;
  pair.setMaxThreadCount(2);
  const auto timing = bench::interleave(
      5,
      [&] {
        RadiographRenderer renderer(nullptr);
        int done = 0;
        std::vector<QCoro::Task<>> shown;
        for (const Radiograph& film : films) shown.push_back(showThumbnail(renderer, film, done, failed));
        if (!bench::spinUntil([&] { return done == kFilms; })) failed = true;
      },
      [&] {
        QtConcurrent::blockingMap(&pair, films, [](const Radiograph& film) {
          ::DicomImage image(film.localPath->toLocal8Bit().constData());
          std::unique_ptr<::DicomImage> scaled(image.createScaledImage(384UL, 0UL));
          if (scaled) scaled->getOutputData(8);
        });
      });
  const bool pass = !failed && (!withCeiling || timing.subject.median < 0.8) && timing.ratio.median <= 2.0;
  bench::report({name, bench::millis(timing.subject), bench::millis(timing.baseline), bench::ratioText(timing.ratio),
                 withCeiling ? QStringLiteral("< 800 ms and <= 2x DCMTK") : QStringLiteral("<= 2x DCMTK"), pass});
}

void radiologyPage() {
  QTemporaryDir dir;
  AppSupportDir::setResolver([path = dir.path()] { return path; });
  const auto films = savedFilms([](const Samples& sample) { return test::nativeDicomFilm(kWidth, kHeight, sample); });
  timeThumbnails(films, true,
                 QStringLiteral("radiology page, 40 thumbnails of 16-bit 3000 x 2000 DICOM films, two cores"), true);
  AppSupportDir::resetResolver();
}
QIV_BENCH_GOAL(radiologyPage);

void radiologyPageOfJpegFilms() {
  DJDecoderRegistration::registerCodecs();
  DJEncoderRegistration::registerCodecs(ECC_lossyYCbCr, EUC_default, OFFalse, 0, 0, 8);
  QTemporaryDir dir;
  AppSupportDir::setResolver([path = dir.path()] { return path; });
  const QString scratch = dir.filePath(QStringLiteral("scratch.dcm"));
  bool made = true;
  const auto films = savedFilms([&](const Samples& sample) {
    QByteArray bytes = jpegDicomFilm(sample, scratch);
    made = made && !bytes.isEmpty();
    return bytes;
  });
  timeThumbnails(
      films, made,
      QStringLiteral("radiology page, 40 thumbnails of 8-bit 3000 x 2000 baseline JPEG DICOM films, two cores"), false);
  AppSupportDir::resetResolver();
}
QIV_BENCH_GOAL(radiologyPageOfJpegFilms);

}  // namespace
