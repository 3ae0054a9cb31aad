#pragma once

#include "core/imaging/image_adjustments.h"
#include "core/imaging/rgba_raster.h"

namespace qiv {

// The one way a film's stored look is applied: the window on the 16-bit
// samples first, then turns and flips, equalisation, the tone table, and
// sharpening last. Hands back the input itself when nothing changes. Pure;
// callers run it on a worker.
RasterPtr renderRaster(const RasterPtr& raster, const ImageAdjustments& adjustments);

}  // namespace qiv
