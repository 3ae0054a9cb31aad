#include "core/imaging/image_pipeline.h"

#include "core/imaging/gray16_raster.h"

#include <cstring>

namespace qiv {

namespace {

// Grey pixels of the samples through one table of grey levels, each written
// where the turn and flips put it: a windowed film takes one pass from its
// samples to the pixels shown, instead of a pass per step.
RasterPtr greyTransformed(const Gray16Raster& film, const std::vector<std::uint8_t>& grey, ImageRotation rotation,
                          bool flipH, bool flipV) {
  const int w = film.width();
  const int h = film.height();
  const bool quarter = rotation == ImageRotation::r90 || rotation == ImageRotation::r270;
  const int ow = quarter ? h : w;
  const int oh = quarter ? w : h;
  std::vector<std::uint32_t> pixel(65536);
  for (int v = 0; v < 65536; ++v) {
    const std::uint8_t bytes[4] = {grey[v], grey[v], grey[v], 255};
    std::memcpy(&pixel[v], bytes, 4);
  }
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  const std::uint16_t* in = film.values().data();
  std::uint8_t* out = rgba.data();
  if (rotation == ImageRotation::r0 && !flipH && !flipV) {
    const std::size_t n = std::size_t(w) * h;
    for (std::size_t i = 0; i < n; ++i) std::memcpy(out + i * 4, &pixel[in[i]], 4);
  } else {
    for (int y = 0; y < h; ++y) {
      const std::uint16_t* row = in + std::size_t(y) * w;
      for (int x = 0; x < w; ++x) {
        const auto [tx, ty] = transformedPosition(rotation, flipH, flipV, w, h, x, y);
        std::memcpy(out + (std::size_t(ty) * ow + tx) * 4, &pixel[row[x]], 4);
      }
    }
  }
  return RgbaRaster::make(ow, oh, std::move(rgba));
}

bool mapsTone(const ImageAdjustments& a) { return a.brightness != 0 || a.contrast != 1 || a.gamma != 1 || a.invert; }

}  // namespace

RasterPtr renderRaster(const RasterPtr& raster, const ImageAdjustments& adjustments) {
  if (!raster) return raster;
  const ImageAdjustments a = adjustments.normalized();
  if (a.isIdentity()) return raster;

  const auto* film = dynamic_cast<const Gray16Raster*>(raster.get());
  const bool ownWindow =
      !film || !a.hasWindow() || (*a.windowLow == film->windowLow() && *a.windowHigh == film->windowHigh());
  const bool geometry = a.rotation != ImageRotation::r0 || a.flipH || a.flipV;

  RasterPtr r;
  if (!ownWindow) {
    // Window, equalisation and tone are all maps of one grey level, and the
    // turn only moves pixels: they fold into one table over the samples.
    std::vector<std::uint8_t> grey = Gray16Raster::windowTable(*a.windowLow, *a.windowHigh);
    if (a.equalize) {
      std::array<qint64, 256> histogram{};
      for (std::uint16_t v : film->values()) ++histogram[grey[v]];
      const auto table = RgbaRaster::equalizationTable(histogram, qint64(film->width()) * film->height());
      for (auto& g : grey) g = table[g];
    }
    if (mapsTone(a)) {
      const auto tone = a.toneLut();
      for (auto& g : grey) g = tone[g];
    }
    r = greyTransformed(*film, grey, a.rotation, a.flipH, a.flipV);
  } else {
    if (!geometry && !mapsTone(a) && a.sharpen == 0 && !a.equalize) return raster;
    r = raster->transformed(a.rotation, a.flipH, a.flipV);
    if (a.equalize || mapsTone(a)) {
      std::array<std::uint8_t, 256> table{};
      for (int i = 0; i < 256; ++i) table[i] = std::uint8_t(i);
      if (a.equalize) table = r->equalizationTable();
      if (mapsTone(a)) {
        const auto tone = a.toneLut();
        for (auto& t : table) t = tone[t];
      }
      r = r->mappedThrough(table);
    }
  }
  if (a.sharpen > 0) r = r->sharpened(a.sharpen);
  return r;
}

}  // namespace qiv
