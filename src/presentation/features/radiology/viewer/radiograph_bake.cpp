/*
 * Paints a film's AI boxes and annotations onto its rendered picture and, where bytes are wanted,
 * encodes that as PNG. The picture function does the painting, the bytes function builds on it,
 * and both have a variant that runs them on a worker. bakeStoredFilm starts a step earlier: it
 * renders the film, fills the input from what is stored with it and takes the PNG path. A failed
 * bake comes back as no value, and bakeStoredFilm also logs it.
 */
#include "presentation/features/radiology/viewer/radiograph_bake.h"

#include "core/imaging/image_adjustments.h"
#include "core/utils/app_logger.h"
#include "core/utils/worker_run.h"
#include "data/imaging/radiograph_renderer.h"
#include "presentation/features/radiology/viewer/ai_findings_overlay.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace qiv {

namespace {
const QString kBakeTag = QStringLiteral("RadiographViewer");
}

std::optional<QImage> bakeRadiographPicture(const BakeInput& input) {
  // The product is taken in 64 bits: 50000 x 50000 pixels would already overflow an int.
  if (!input.raster || qint64(input.raster->width()) * input.raster->height() == 0) return std::nullopt;
  try {
    // A film has no transparency: three channels are painted and written.
    QImage picture = RadiographRenderer::toUiImage(input.raster).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) return std::nullopt;
    const QSizeF size(picture.width(), picture.height());
    QPainter painter(&picture);
    // The boxes are painted first, so measurements stay readable on top of them.
    if (anyAiBox(input.findingsInView))
      RadiographOverlayPainter{input.findingsInView, input.textDirection, input.textDirection == Qt::RightToLeft,
                               std::nullopt}
          .paint(painter, size);
    if (!input.annotations.isEmpty()) {
      AnnotationPainter annotations;
      annotations.annotations = input.annotations;
      annotations.geometry = input.geometry;
      annotations.calibration = input.calibration;
      annotations.sourceWidth = input.sourceWidth;
      annotations.sourceHeight = input.sourceHeight;
      annotations.textDirection = input.textDirection;
      annotations.fa = input.fa;
      annotations.paint(painter, size);
    }
    // The painter has to let go of the picture before the return moves it out.
    painter.end();
    return picture;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QByteArray> bakeRadiograph(const BakeInput& input) {
  const std::optional<QImage> picture = bakeRadiographPicture(input);
  if (!picture) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // Qt's PNG quality picks the deflate level, (100 - quality) * 9 / 91: 89 is level 1.
  writer.setQuality(89);
  if (!writer.write(*picture) || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

// The input is moved into the job, so the worker owns all it reads and does not depend on the
// caller's copy.
QCoro::Task<std::optional<QImage>> bakeRadiographPictureOnWorker(BakeInput input) {
  co_return co_await runOnWorker([input = std::move(input)] { return bakeRadiographPicture(input); });
}

QCoro::Task<std::optional<QByteArray>> bakeRadiographOnWorker(BakeInput input) {
  co_return co_await runOnWorker([input = std::move(input)] { return bakeRadiograph(input); });
}

// The film is taken by value because a reference could dangle across the awaits; the renderer is a
// reference and must live until the task ends.
QCoro::Task<std::optional<QByteArray>> bakeStoredFilm(RadiographRenderer& renderer, Radiograph film, bool fa) {
  // Declared outside the try so that the catch can log them; 0 x 0 there means the failure came
  // before there was a rendered film.
  int width = 0, height = 0;
  try {
    const RasterPtr source = co_await renderer.sourceRaster(film);
    const RasterPtr rendered = co_await renderer.render(film);
    if (!rendered) co_return std::nullopt;
    width = rendered->width();
    height = rendered->height();
    const ImageAdjustments adjustments = ImageAdjustments::decode(film.imageEdits.value_or(QString()));
    BakeInput input;
    input.raster = rendered;
    input.geometry = ViewGeometry{adjustments.rotation, adjustments.flipH, adjustments.flipV};
    input.sourceWidth = source ? source->width() : 0;
    input.sourceHeight = source ? source->height() : 0;
    // Findings are turned into the view here, while annotations stay as stored and are turned by
    // the painter through the geometry.
    input.findingsInView = findingsToView(decodeAiFindings(film.aiFindings), input.geometry);
    input.annotations = decodeAnnotations(film.annotations);
    input.calibration = PixelCalibration::stored(film.pixelSpacingMm, film.calibrationSource);
    input.textDirection = fa ? Qt::RightToLeft : Qt::LeftToRight;
    input.fa = fa;
    const auto png = co_await bakeRadiographOnWorker(std::move(input));
    if (!png) AppLogger::warning(kBakeTag, QStringLiteral("bake gave no image (%1 x %2)").arg(width).arg(height));
    co_return png;
  } catch (const std::exception& error) {
    AppLogger::error(kBakeTag, QStringLiteral("bake failed (%1 x %2)").arg(width).arg(height), &error);
    co_return std::nullopt;
  }
}

}  // namespace qiv
