#pragma once

#include "core/imaging/image_adjustments.h"

#include <QImage>

namespace qiv {

class Gray16Raster;

// A 16-bit film's picture for the screen as one 8-bit grey image: the window,
// equalisation and tone table folded into one table over the stored samples
// and the turns and flips applied in the same pass, so a window step costs
// one look-up per sample. Sharpening follows when it is set. Byte for byte
// the grey of renderRaster's picture.
QImage greyFrame(const Gray16Raster& film, const ImageAdjustments& adjustments);

}  // namespace qiv
