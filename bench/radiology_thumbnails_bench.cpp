// A radiology page of 40 films, shown to its last thumbnail: the renderer's
// thumbnailSource of 40 native 16-bit 3000 x 2000 DICOM films on disk, all
// asked at once with empty caches, through its gate of two decodes, on two
// cores, until the last one resolves. Baseline: DCMTK decoding the same files
// and scaling each to 384 (createScaledImage), two at a time. Interleaved.
// Measured when the goal was set: DCMTK about 365 ms; a path that first made
// each film's full display form about 1.09 s.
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

#include <dcmtk/dcmimgle/dcmimage.h>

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

void radiologyPage() {
  QTemporaryDir dir;
  AppSupportDir::setResolver([path = dir.path()] { return path; });
  std::vector<Radiograph> films;
  std::mt19937 random(7);
  for (int i = 0; i < kFilms; ++i) {
    // Each film its own anatomy and noise, as forty exposures would be.
    const int shift = int(random() % 400);
    const QByteArray bytes = test::nativeDicomFilm(kWidth, kHeight, [&random, shift](int x, int y) {
      return std::uint16_t(std::min(4095, 400 + shift + (x / 40) * 20 + (y / 50) * 10 + int(random() % 64)));
    });
    Radiograph film;
    film.id = QStringLiteral("film-%1").arg(i);
    film.source = QStringLiteral("dicom");
    film.localPath = RadiographStorage().saveBytes(bytes, QStringLiteral("dcm"));
    films.push_back(film);
  }

  bool failed = false;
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
  AppSupportDir::resetResolver();
  const bool pass = !failed && timing.subject.median < 0.8 && timing.ratio.median <= 2.0;
  bench::report({QStringLiteral("radiology page, 40 thumbnails of 16-bit 3000 x 2000 DICOM films, two cores"),
                 bench::millis(timing.subject), bench::millis(timing.baseline), bench::ratioText(timing.ratio),
                 QStringLiteral("< 800 ms and <= 2x DCMTK"), pass});
}
QIV_BENCH_GOAL(radiologyPage);

}  // namespace
