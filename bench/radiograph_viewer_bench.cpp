// What the viewer's user waits for on a 16-bit film of 3000 x 2000 samples,
// 12 bits stored, a noisy gradient, through the viewer's state holder over
// the real store and renderer (one core: scripts/bench.sh pins it):
// - one window step, from setWindow to the emitted frame. Baseline: a plain
//   4096-entry table pass from the same samples into an 8-bit grey image.
//   Goals: at most 5 ms, and at most 1.3x the baseline.
// - the same step with the caries preset, which sharpens. Goal: at most 33 ms.
// - a drag burst of 30 window steps sent 4 ms apart. Goals: the last frame at
//   most 10 ms after the last step, at most 31 frames, and one saved write of
//   the adjustments.
// - saving the annotations of a film with 200 of them once their delay is
//   over (the row read back, the merge, the write). Baseline: a plain
//   saveAnnotations of the same text. Goal: at most 1.3x.

#include "bench_films.h"
#include "bench_goal.h"
#include "bench_patients.h"
#include "core/imaging/gray16_raster.h"
#include "core/utils/app_support_dir.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"
#include "support/dicom_film.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

namespace qiv::bench {
namespace {

// The dentist's device with one 16-bit film in the app's film folder, open in the viewer.
struct ViewerBench {
  QTemporaryDir support;
  BenchDevice device;
  std::unique_ptr<OfflineRadiographRepository> films;
  RadiographRenderer renderer{nullptr};
  std::unique_ptr<RadiographViewerCubit> viewer;
  int frames = 0;

  ViewerBench() {
    AppSupportDir::setResolver([path = support.path()] { return path; });
    device.session.role = UserRole::dentist;
    device.session.isProvider = true;
    device.session.bumpRevision();
    films =
        std::make_unique<OfflineRadiographRepository>(*device.db, *device.engine, device.session, *device.permissions);
    Radiograph film;
    film.id = QStringLiteral("bench-film");
    film.patientId = QStringLiteral("bench-patient");
    film.source = QStringLiteral("dicom");
    film.captureDate = DateTime::now().truncatedToSeconds();
    film.localPath = RadiographStorage().saveBytes(test::nativeDicomFilm(kFilmWidth, kFilmHeight, filmSampleAt),
                                                   QStringLiteral("dcm"));
    runTask(films->saveRadiograph(film));
    viewer =
        std::make_unique<RadiographViewerCubit>(true, film, RadiographViewerDeps{renderer, *films, nullptr, false});
    runTask(viewer->load(), std::chrono::minutes(2));
    QObject::connect(viewer.get(), &RadiographViewerCubit::stateChanged, viewer.get(),
                     [this, last = QImage()](const RadiographViewerState& s) mutable {
                       if (s.frame.constBits() != last.constBits()) ++frames;
                       last = s.frame;
                     });
  }
  ~ViewerBench() {
    runTask(viewer->close());
    viewer.reset();
    runTask(device.engine->dispose());
    films.reset();
    AppSupportDir::resetResolver();
  }
  const Gray16Raster& film() const { return *std::dynamic_pointer_cast<const Gray16Raster>(viewer->state().source); }
  // Seconds from the step to the frame of that window.
  double step(int low, int high) {
    QElapsedTimer clock;
    clock.start();
    viewer->setWindow(low, high);
    spinUntil([&] {
      const auto& shown = viewer->state().frameAdjustments;
      return shown && shown->windowLow == low && shown->windowHigh == high;
    });
    return clock.nsecsElapsed() / 1e9;
  }
  int editsWrites() {
    return int(device.run([](Connection& c) {
      return c
          .scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE remote_table = 'radiographs' AND "
                                 "payload LIKE '%image_edits%'"))
          .toInteger();
    }));
  }
};

void windowStep() {
  ViewerBench bench;
  int round = 0;
  int checksum = 0;
  const Paired paired = interleaveSpans(
      20,
      [&] {
        ++round;
        return bench.step(300 + round, 3500 - round);
      },
      [&] {
        checksum += plainTablePass(bench.film(), 300 + round, 3500 - round).constBits()[kFilmWidth * 1000 + 1500];
      });
  const bool shown = bench.viewer->state().frame.format() == QImage::Format_Grayscale8 &&
                     bench.viewer->state().frame.width() == kFilmWidth;
  report({QStringLiteral("viewer window step, 16-bit 3000 x 2000 film"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("<= 5 ms and <= 1.3x a plain table pass"),
          shown && checksum >= 0 && paired.subject.median <= 0.005 && paired.ratio.median <= 1.3});
}
QIV_BENCH_GOAL(windowStep);

void cariesStep() {
  ViewerBench bench;
  bench.viewer->applyPreset(ImageAdjustmentPreset::caries);
  spinUntil([&] { return bench.viewer->state().frameAdjustments == bench.viewer->state().adjustments; });
  int round = 0;
  const Spread spread = timeEach(10, [&] {
    ++round;
    bench.step(400 + round, 3400 - round);
  });
  report({QStringLiteral("viewer window step with the caries preset (sharpened)"), millis(spread), QStringLiteral("-"),
          QStringLiteral("-"), QStringLiteral("<= 33 ms"), spread.median <= 0.033});
}
QIV_BENCH_GOAL(cariesStep);

void dragBurst() {
  ViewerBench bench;
  const int writesBefore = bench.editsWrites();
  bench.frames = 0;
  // The steps come from a timer, as a drag's moves come from the event loop.
  QElapsedTimer clock;
  clock.start();
  qint64 lastStep = 0;
  int sent = 0;
  QTimer pointer;
  pointer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&pointer, &QTimer::timeout, [&] {
    bench.viewer->setWindow(500 + sent * 20, 3000 - sent * 10);
    lastStep = clock.nsecsElapsed();
    if (++sent == 30) pointer.stop();
  });
  pointer.start(4);
  spinUntil([&] {
    const auto& shown = bench.viewer->state().frameAdjustments;
    return sent == 30 && shown && shown->windowLow == 500 + 29 * 20;
  });
  const double lastFrameAfter = (clock.nsecsElapsed() - lastStep) / 1e9;
  runTask(bench.viewer->close());
  const int writes = bench.editsWrites() - writesBefore;
  report({QStringLiteral("viewer drag burst of 30 window steps 4 ms apart"),
          QStringLiteral("last frame %1 ms after the last step, %2 frames, %3 write(s)")
              .arg(lastFrameAfter * 1000, 0, 'f', 1)
              .arg(bench.frames)
              .arg(writes),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("<= 10 ms, <= 31 frames, one write"),
          lastFrameAfter <= 0.010 && bench.frames <= 31 && writes == 1});
}
QIV_BENCH_GOAL(dragBurst);

// Save delays that end when the benchmark says so.
class HandTimers : public SyncTimers {
 public:
  struct Handle : SyncTimer {
    bool active = true;
    void cancel() override { active = false; }
    bool isActive() const override { return active; }
  };
  std::unique_ptr<SyncTimer> start(std::chrono::milliseconds, bool, std::function<void()> fire) override {
    auto handle = std::make_unique<Handle>();
    last_ = handle.get();
    fire_ = std::move(fire);
    return handle;
  }
  DateTime now() const override { return DateTime::now(); }
  Micros monotonic() const override { return Micros(0); }
  // Ends the latest delay now.
  void fire() {
    if (last_ && last_->active && fire_) fire_();
  }

 private:
  Handle* last_ = nullptr;
  std::function<void()> fire_;
};

void annotationsSave() {
  ViewerBench bench;
  QList<ImageAnnotation> many;
  for (int i = 0; i < 200; ++i)
    many << ImageAnnotation::length(QStringLiteral("a%1").arg(i), {0.001 * i, 0.1}, {0.5, 0.002 * i + 0.1});
  const QString id = bench.viewer->state().radiograph.id;
  runTask(bench.films->saveAnnotations(id, encodeAnnotations(many)));
  auto timers = std::make_shared<HandTimers>();
  RadiographViewerCubit viewer(true, *runTask(bench.films->getRadiograph(id)),
                               RadiographViewerDeps{bench.renderer, *bench.films, timers, true});
  const auto queued = [&] {
    return bench.device.run([](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE payload LIKE '%annotations%'"))
          .toInteger();
    });
  };
  int round = 0;
  const Paired paired = interleaveSpans(
      20,
      [&] {
        ++round;
        viewer.movePoint(QStringLiteral("a7"), 1, {0.5, 0.001 * round});
        const qint64 before = queued();
        QElapsedTimer clock;
        clock.start();
        timers->fire();
        spinUntil([&] { return queued() > before; });
        return clock.nsecsElapsed() / 1e9;
      },
      [&] { runTask(bench.films->saveAnnotations(id, encodeAnnotations(viewer.state().annotations))); });
  runTask(viewer.close());
  const auto stored = decodeAnnotations(runTask(bench.films->getRadiograph(id))->annotations);
  report({QStringLiteral("viewer save of 200 annotations (read back, merge, write)"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("<= 1.3x a plain annotations save"),
          stored.size() == 200 && paired.ratio.median <= 1.3});
}
QIV_BENCH_GOAL(annotationsSave);

}  // namespace
}  // namespace qiv::bench
