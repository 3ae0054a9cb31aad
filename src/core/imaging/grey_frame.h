#pragma once

#include "core/imaging/image_adjustments.h"
#include "core/imaging/image_geometry.h"

#include <QImage>
#include <memory>

namespace qiv {

class Gray16Raster;

// A 16-bit film's picture for the screen as one 8-bit grey image: the window,
// equalisation and tone table folded into one table over the stored samples
// and the turns and flips applied in the same pass, so a window step costs
// one look-up per sample. Sharpening follows when it is set. Byte for byte
// the grey of renderRaster's picture.
// `histogramOf`, when given, is the film whose samples the equalisation
// counts (the full film, for a smaller copy of it).
QImage greyFrame(const Gray16Raster& film, const ImageAdjustments& adjustments,
                 const Gray16Raster* histogramOf = nullptr);

// A smaller film for a picture shown smaller than the film: each sample the
// rounded average of one block of a width x height grid laid over the film's
// samples, the blocks cut along the turned and flipped picture's own rows and
// columns (`shownAs`), so the film rendered from it is the full picture
// averaged over the screen's pixels up to the window's bends; the window and
// the range stay the film's. A screen showing the whole film renders each
// window step from it, a few samples per screen pixel instead of the whole
// film. Nothing for a size outside 1..the film's own.
std::shared_ptr<const Gray16Raster> boxScaledFilm(const Gray16Raster& film, int width, int height,
                                                  const ViewGeometry& shownAs = {});

}  // namespace qiv
