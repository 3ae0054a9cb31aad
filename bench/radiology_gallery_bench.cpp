// A patient's radiology gallery of 300 films (1000 x 1333 PNGs) at 1920 x
// 1080, the thumbnail cache cold: from the films handed to the gallery until
// its first screen of tiles is painted with their pictures. Baseline: decoding
// the same visible films from their files and scaling each to 384 px, two at a
// time (the renderer's gate). Interleaved. Then scrolling through all 300,
// past the renderer's 48 thumbnails: each step paints within 16 ms, with
// placeholders standing in until the pictures come.
#include "core/utils/app_support_dir.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/page/film_gallery.h"
#include "uikit/theme/orvane_theme_x.h"

#include "bench_goal.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrentMap>

namespace {

using namespace qiv;

constexpr int kFilms = 300;

QList<Radiograph> makeFilms() {
  QList<Radiograph> films;
  for (int i = 0; i < kFilms; ++i) {
    // Each film its own shading, as three hundred exposures would be.
    QImage image(1000, 1333, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
      uchar* line = image.scanLine(y);
      for (int x = 0; x < image.width(); ++x) line[x] = uchar((x / 7 + y / 9 + i * 13) % 200 + 30);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 90);
    Radiograph film;
    film.id = QStringLiteral("film-%1").arg(i, 3, 10, QLatin1Char('0'));
    film.patientId = QStringLiteral("patient-1");
    film.type = RadiographType::periapical;
    film.captureDate = DateTime::local(2024, 1, 1).add(std::chrono::hours(i));
    film.localPath = RadiographStorage().saveBytes(bytes, QStringLiteral("png"));
    films << film;
  }
  return films;
}

bool allShown(const FilmGallery& gallery) {
  const QStringList visible = gallery.visibleIds();
  if (visible.isEmpty()) return false;
  for (const QString& id : visible)
    if (!gallery.pictures()->has(id)) return false;
  return true;
}

void radiologyGallery() {
  QTemporaryDir dir;
  // The app's own look, its style included: the scroll bar a clinic sees is
  // the app's handle, not the stock style's track, whose tall gradient fills
  // the raster engine hands to pool threads and waits for, frame by frame.
  AppTheme::instance().setTheme(AppTheme::instance().current());
  AppSupportDir::setResolver([path = dir.path()] { return path; });
  const QList<Radiograph> films = makeFilms();
  QStringList visible;
  {
    RadiographRenderer renderer(nullptr);
    FilmGallery probe(&renderer);
    probe.resize(1920, 1080);
    probe.setFilms(films);
    probe.show();
    bench::spinUntil([&] { return !probe.visibleIds().isEmpty(); });
    visible = probe.visibleIds();
  }
  QList<QString> paths;
  for (const Radiograph& film : films)
    if (visible.contains(film.id)) paths << *film.localPath;

  bool failed = visible.isEmpty();
  QThreadPool pair;
  pair.setMaxThreadCount(2);
  const auto timing = bench::interleave(
      5,
      [&] {
        RadiographRenderer renderer(nullptr);
        FilmGallery gallery(&renderer);
        gallery.resize(1920, 1080);
        gallery.setFilms(films);
        gallery.show();
        if (!bench::spinUntil([&] { return allShown(gallery); })) failed = true;
        gallery.viewport()->repaint();
      },
      [&] {
        QtConcurrent::blockingMap(&pair, paths, [](const QString& path) {
          QImageReader reader(path);
          const QImage image = reader.read();
          const QImage scaled = image.scaled(QSize(384, 384), Qt::KeepAspectRatio, Qt::SmoothTransformation);
          if (scaled.isNull()) std::abort();
        });
      });
  const bool openPass = !failed && timing.ratio.median <= 1.3;
  bench::report({QStringLiteral("radiology gallery of 300 films opened to its first painted screen (%1 tiles), cold")
                     .arg(visible.size()),
                 bench::millis(timing.subject), bench::millis(timing.baseline), bench::ratioText(timing.ratio),
                 QStringLiteral("<= 1.3x decoding and scaling the visible films"), openPass});

  // Scrolling to the end, a step at a time, past the renderer's cache.
  RadiographRenderer renderer(nullptr);
  FilmGallery gallery(&renderer);
  gallery.resize(1920, 1080);
  gallery.setFilms(films);
  gallery.show();
  bench::spinUntil([&] { return allShown(gallery); });
  std::vector<double> steps;
  QScrollBar* bar = gallery.verticalScrollBar();
  while (bar->value() < bar->maximum()) {
    bar->setValue(std::min(bar->maximum(), bar->value() + 240));
    QElapsedTimer paint;
    paint.start();
    gallery.viewport()->repaint();
    steps.push_back(paint.nsecsElapsed() / 1e9);
    // The pictures asked for come while the user looks.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const bench::Spread spread = bench::spreadOf(steps);
  const bool scrollPass = !steps.empty() && spread.max <= 0.016;
  bench::report({QStringLiteral("radiology gallery scrolled through 300 films, %1 steps").arg(steps.size()),
                 bench::millis(spread), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("every step painted <= 16 ms"), scrollPass});
  AppSupportDir::resetResolver();
}
QIV_BENCH_GOAL(radiologyGallery);

}  // namespace
