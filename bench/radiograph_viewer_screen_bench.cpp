// What the viewer screen's user waits for on a 16-bit film of 3000 x 2000
// samples with 200 measurements and 20 AI boxes, the page 1920 x 1080, over
// the real store and renderer (one core: scripts/bench.sh pins it):
// - a window step repainted at the fit: setWindow to the canvas painted by
//   the event loop with the picture of that window. Baseline: a plain 4096-entry table pass over the same samples, then
//   a plain drawImage of it into the same rectangle. Goal: at most 16 ms.
// - a zoom or pan step repainted with the 200 measurements, as the frames of
//   a moving gesture are drawn (the smooth frame once it stops is shown
//   beside it). Goal: at most 16 ms.
// - a tap's hit test over them. Goal: at most 1 ms.
// - a window drag through the panel's slider, 30 moves 4 ms apart. Goal: the
//   last frame painted at most 16 ms after the last move.
// - the report: the film baked with 30 marks, then the PDF built. Baseline:
//   the PDF floor of the same rendered film. Goal: at most 1.5x.

#include "bench_films.h"
#include "bench_goal.h"
#include "bench_patients.h"
#include "bench_pdf.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"
#include "core/utils/app_support_dir.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/radiology/viewer/adjustment_panel.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"
#include "presentation/features/radiology/viewer/radiograph_bake.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "support/dicom_film.h"
#include "uikit/pdf/pdf_document.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

namespace qiv::bench {
namespace {

QList<ImageAnnotation> manyMarks(int count) {
  QList<ImageAnnotation> out;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / count;
    switch (i % 4) {
      case 0:
        out << ImageAnnotation::length(QStringLiteral("m%1").arg(i), {0.05 + 0.8 * t, 0.1}, {0.1 + 0.8 * t, 0.3});
        break;
      case 1:
        out << ImageAnnotation::angle(QStringLiteral("m%1").arg(i), {0.1 + 0.7 * t, 0.5}, {0.15 + 0.7 * t, 0.4},
                                      {0.2 + 0.7 * t, 0.5});
        break;
      case 2:
        out << ImageAnnotation::arrow(QStringLiteral("m%1").arg(i), {0.1 + 0.7 * t, 0.7}, {0.12 + 0.7 * t, 0.62},
                                      QStringLiteral("caries"));
        break;
      default:
        out << ImageAnnotation::note(QStringLiteral("m%1").arg(i), {0.1 + 0.8 * t, 0.9},
                                     QStringLiteral("note %1").arg(i));
    }
  }
  return out;
}

QString twentyBoxes() {
  QList<AiFinding> findings;
  for (int i = 0; i < 20; ++i) {
    AiFinding f;
    f.tooth = 11 + i % 8;
    f.condition = i % 2 ? QStringLiteral("CARIES") : QStringLiteral("BONE_LOSS");
    f.severity = QStringLiteral("moderate");
    f.box = AiBox{0.04 * i, 0.3, 0.04, 0.1};
    findings << f;
  }
  return encodeAiFindings(findings);
}

// The dentist's device with the film, open on the viewer page.
struct ScreenBench {
  QTemporaryDir support;
  BenchDevice device;
  std::unique_ptr<OfflineRadiographRepository> films;
  std::unique_ptr<FilmWriteCheck> check;
  RadiographRenderer renderer{nullptr};
  std::unique_ptr<RadiographViewerPage> page;
  int paints = 0;
  qint64 lastPaint = 0;
  std::optional<ImageAdjustments> painted;  // what the last paint showed
  QElapsedTimer clock;

  ScreenBench() {
    clock.start();
    AppSupportDir::setResolver([path = support.path()] { return path; });
    device.session.role = UserRole::dentist;
    device.session.isProvider = true;
    device.session.bumpRevision();
    films =
        std::make_unique<OfflineRadiographRepository>(*device.db, *device.engine, device.session, *device.permissions);
    check = std::make_unique<FilmWriteCheck>(*device.permissions, device.db.get());
    Radiograph film;
    film.id = QStringLiteral("bench-film");
    film.patientId = QStringLiteral("bench-patient");
    film.source = QStringLiteral("dicom");
    film.captureDate = DateTime::now().truncatedToSeconds();
    film.localPath = RadiographStorage().saveBytes(test::nativeDicomFilm(kFilmWidth, kFilmHeight, filmSampleAt),
                                                   QStringLiteral("dcm"));
    film.annotations = encodeAnnotations(manyMarks(200));
    film.aiFindings = twentyBoxes();
    runTask(films->saveRadiograph(film));
    page = std::make_unique<RadiographViewerPage>(
        film, RadiographViewerPageDeps{.renderer = renderer, .films = *films, .writeCheck = *check});
    page->resize(1920, 1080);
    page->show();
    spinUntil([&] { return !page->cubit().state().frame.isNull() && page->canvas()->isVisible(); });
    page->canvas()->installEventFilter(&counter);
    counter.onPaint = [this] {
      ++paints;
      lastPaint = clock.nsecsElapsed();
      painted = shownAdjustments();
    };
  }
  ~ScreenBench() {
    page.reset();
    spinUntil([] { return false; }, 200);
    runTask(device.engine->dispose());
    check.reset();
    films.reset();
    AppSupportDir::resetResolver();
  }
  RadiographViewerCubit& viewer() { return page->cubit(); }
  const Gray16Raster& film() { return *std::dynamic_pointer_cast<const Gray16Raster>(viewer().state().source); }
  // The adjustments of the picture the canvas shows: the screen frame at the
  // fit while it is the newest, else the full frame.
  const std::optional<ImageAdjustments>& shownAdjustments() {
    const RadiographViewerState& s = viewer().state();
    return s.screenFrameIsNewest() ? s.screenFrameAdjustments : s.frameAdjustments;
  }

  struct PaintCounter : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && onPaint) onPaint();
      return false;
    }
  } counter;
};

void windowRepaintAtFit() {
  ScreenBench bench;
  RadiographCanvas* canvas = bench.page->canvas();
  QImage target(canvas->size(), QImage::Format_RGB32);
  const QRectF fitted = bench.page->canvas()->frameToWidget().mapRect(QRectF(0, 0, kFilmWidth, kFilmHeight));
  int round = 0;
  const Paired paired = interleaveSpans(
      20,
      [&] {
        ++round;
        const int low = 300 + round, high = 3500 - round;
        QElapsedTimer clock;
        clock.start();
        bench.viewer().setWindow(low, high);
        // Until the canvas has painted the picture of that window, as the event loop paints it.
        spinUntil(
            [&] { return bench.painted && bench.painted->windowLow == low && bench.painted->windowHigh == high; });
        return clock.nsecsElapsed() / 1e9;
      },
      [&] {
        const QImage frame = plainTablePass(bench.film(), 300 + round, 3500 - round);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(fitted, frame);
      });
  report({QStringLiteral("viewer screen window step repainted at the fit, 200 marks and 20 AI boxes"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("<= 16 ms"),
          canvas->fit() < 1 && paired.subject.median <= 0.016});
}
QIV_BENCH_GOAL(windowRepaintAtFit);

void zoomPanStep() {
  ScreenBench bench;
  RadiographCanvas* canvas = bench.page->canvas();
  int round = 0;
  const Spread spread = timeEach(30, [&] {
    ++round;
    // Zoomed in on the film, alternately a zoom and a pan step.
    const double zoom = round % 2 ? 2.5 : 2.6;
    bench.page->zoom().setValue(QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(-400 - round, -300));
    canvas->repaint();
  });
  const bool plain = canvas->moving();
  // Once the gesture stops, the smooth frame (not a goal of its own: it comes after the motion).
  std::vector<double> settled;
  for (int i = 0; i < 8; ++i) {
    bench.page->zoom().setValue(QTransform::fromScale(2.5, 2.5) * QTransform::fromTranslate(-400 - i, -300));
    spinUntil([&] { return !canvas->moving(); });
    settled.push_back(secondsOf([&] { canvas->repaint(); }));
  }
  report({QStringLiteral("viewer screen zoom or pan step with 200 marks"),
          millis(spread) + QStringLiteral("; the smooth frame once it stops ") + millis(spreadOf(settled)),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("<= 16 ms"), plain && spread.median <= 0.016});
}
QIV_BENCH_GOAL(zoomPanStep);

void tapHitTest() {
  ScreenBench bench;
  const RadiographViewerState& s = bench.viewer().state();
  const QSizeF frame(s.frame.size());
  std::optional<QString> hit;
  int round = 0;
  const Spread spread = timeEach(200, [&] {
    ++round;
    hit = hitTestAnnotation(s.annotations, s.geometry(), frame, {double(round * 13 % kFilmWidth), 900}, 40);
  });
  report({QStringLiteral("viewer screen tap hit test over 200 marks"), millis(spread), QStringLiteral("-"),
          QStringLiteral("-"), QStringLiteral("<= 1 ms"), s.annotations.size() == 200 && spread.median <= 0.001});
}
QIV_BENCH_GOAL(tapHitTest);

void windowDrag() {
  ScreenBench bench;
  RangeSlider* slider = bench.page->findChild<AdjustmentPanel*>()->window();
  const QPoint start = slider->thumbCentre(false).toPoint();
  QMouseEvent press(QEvent::MouseButtonPress, start, slider->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(slider, &press);
  int sent = 0;
  qint64 lastMove = 0;
  QTimer pointer;
  pointer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&pointer, &QTimer::timeout, [&] {
    const QPoint at(start.x() + 4 * (sent + 1), start.y());
    QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move);
    lastMove = bench.clock.nsecsElapsed();
    if (++sent == 30) pointer.stop();
  });
  pointer.start(4);
  spinUntil([&] { return sent == 30; });
  const ImageAdjustments wanted = bench.viewer().state().adjustments;
  // Until the canvas has painted the picture of the last move's window. (A
  // paint after the frame was seen in the holder's state is not that paint:
  // the frame may have been painted first, and the next paint is any later one.)
  spinUntil([&] { return bench.painted == wanted && bench.lastPaint > lastMove; });
  const double after = (bench.lastPaint - lastMove) / 1e9;
  report({QStringLiteral("viewer screen window drag, 30 slider moves 4 ms apart"),
          QStringLiteral("last frame painted %1 ms after the last move").arg(after * 1000, 0, 'f', 1),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("<= 16 ms"), after <= 0.016});
}
QIV_BENCH_GOAL(windowDrag);

void reportBuild() {
  ScreenBench bench;
  const RadiographViewerState s = bench.viewer().state();
  const RasterPtr rendered = runTask(bench.renderer.render(s.radiograph, s.adjustments), std::chrono::minutes(1));
  const QList<ImageAnnotation> marks = manyMarks(30);
  const QByteArray plainPng = QByteArray(encodeRasterPng(*rendered));
  QByteArray made;
  const Paired paired = interleave(
      8,
      [&] {
        BakeInput input;
        input.raster = rendered;
        input.sourceWidth = kFilmWidth;
        input.sourceHeight = kFilmHeight;
        input.annotations = marks;
        // As the viewer's report runs: the baked picture goes to the PDF as it is.
        const auto picture = bakeRadiographPicture(input);
        RadiographReportInput report;
        report.picture = picture.value_or(QImage());
        report.type = QStringLiteral("Bitewing");
        for (const ImageAnnotation& a : marks)
          report.measurements << qMakePair(QStringLiteral("Length"),
                                           annotationLabel(a, {}, false, kFilmHeight, kFilmWidth).value_or(QString()));
        made = ClinicalPdf::radiographReportDocument(report, std::nullopt)->toBytes();
      },
      [&] { benchmark::DoNotOptimize(plainImageGridPdf({plainPng}, 1, 1)); });
  report({QStringLiteral("viewer report: bake a 3000 x 2000 film with 30 marks, then the PDF"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("<= 1.5x the PDF floor of the film"),
          !made.isEmpty() && paired.ratio.median <= 1.5});
}
QIV_BENCH_GOAL(reportBuild);

}  // namespace
}  // namespace qiv::bench
