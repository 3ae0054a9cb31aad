#pragma once

#include "core/imaging/image_annotations.h"
#include "core/imaging/rgba_raster.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/ai_findings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <optional>

namespace qiv {

class RadiographRenderer;

// A film as the user sees it, for a document: the rendered film with its
// AI boxes and its measurements drawn at sizes that follow the image.
struct BakeInput {
  RasterPtr raster;  // the film rendered with its adjustments, turned
  ViewGeometry geometry;
  int sourceWidth = 0;  // of the unturned film; 0 without one
  int sourceHeight = 0;
  QList<AiFinding> findingsInView;  // only when the AI boxes are shown
  QList<ImageAnnotation> annotations;
  PixelCalibration calibration;
  Qt::LayoutDirection textDirection = Qt::LeftToRight;  // right to left also makes the AI labels Persian
  bool fa = false;                                      // the measurement labels' language
};

// The baked film as a picture (32-bit, no transparency); none for a raster
// without pixels or when a step fails. A document built in this process takes
// it as it is: the PDF compresses the picture itself, so a PNG in between
// would cost an encode and a decode of the whole film for nothing.
std::optional<QImage> bakeRadiographPicture(const BakeInput& input);
// PNG bytes of the baked film, for what takes bytes. The PNG only feeds a
// PDF, which compresses the picture again, so it is written at a fast level.
std::optional<QByteArray> bakeRadiograph(const BakeInput& input);
// The same on a worker.
QCoro::Task<std::optional<QImage>> bakeRadiographPictureOnWorker(BakeInput input);
QCoro::Task<std::optional<QByteArray>> bakeRadiographOnWorker(BakeInput input);

// A film baked with its stored adjustments, annotations and calibration (the
// mount sheet); none when it cannot be rendered. A failure is logged with the
// film's size and the error, no pixels.
QCoro::Task<std::optional<QByteArray>> bakeStoredFilm(RadiographRenderer& renderer, Radiograph film, bool fa);

// What the composition root hands to the screens that print films.
struct FilmBaker {
  std::function<QCoro::Task<std::optional<QByteArray>>(Radiograph film, bool fa)> bake;
};

}  // namespace qiv
