#pragma once

#include <QtGlobal>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qiv {

class RgbaRaster;
// Rasters are shared and never change once made. An operation that would
// change nothing hands back the very same pointer, which the render pipeline
// and the renderer's caches use to tell a no-op.
using RasterPtr = std::shared_ptr<const RgbaRaster>;

// Clockwise quarter turns; the index times 90 is the stored angle.
enum class ImageRotation { r0 = 0, r90 = 1, r180 = 2, r270 = 3 };

// The largest raster any constructor makes: 8192 x 8192, which keeps an RGBA
// copy inside the image library's own allocation limit.
constexpr qint64 kMaxRasterPixels = qint64(1) << 26;

// An 8-bit colour image: R, G, B, A per pixel, rows from the top, no padding.
class RgbaRaster : public std::enable_shared_from_this<RgbaRaster> {
 protected:
  struct Key {};

 public:
  // Nothing unless rgba holds exactly width x height x 4 bytes of a size
  // within kMaxRasterPixels: every pass below reads the buffer unchecked.
  static std::shared_ptr<const RgbaRaster> make(int width, int height, std::vector<std::uint8_t> rgba);
  // R = G = B = grey, A = 255; nothing unless grey holds width x height bytes.
  static std::shared_ptr<const RgbaRaster> fromGray(int width, int height, const std::vector<std::uint8_t>& grey);

  RgbaRaster(Key, int width, int height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  virtual ~RgbaRaster() = default;
  RgbaRaster(const RgbaRaster&) = delete;
  RgbaRaster& operator=(const RgbaRaster&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // A raster made without them (a 16-bit film's display form) makes its
  // bytes when they are first asked for, once, on whichever thread asks.
  const std::vector<std::uint8_t>& rgba() const {
    if (!rgbaReady_.load(std::memory_order_acquire)) makeRgba();
    return rgba_;
  }
  bool isEmpty() const { return width_ == 0 || height_ == 0; }

  // 256 counts of (299 R + 587 G + 114 B) / 1000; alpha is ignored.
  std::array<qint64, 256> histogram() const;
  RasterPtr equalized() const;
  // R, G and B through the table; A kept.
  RasterPtr mappedThrough(const std::array<std::uint8_t, 256>& table) const;
  // Flips first, in the source's own coordinates, then the turn.
  RasterPtr transformed(ImageRotation rotation, bool flipH, bool flipV) const;
  // A 3 x 3 unsharp mask; amount <= 0 changes nothing.
  RasterPtr sharpened(double amount) const;
  // Box averages down to about maxSide on the longer side. A 16-bit raster
  // keeps its samples (Gray16Raster overrides it).
  virtual RasterPtr downscaled(int maxSide) const;
  static std::pair<int, int> downscaledSize(int width, int height, int maxSide);
  // The box averages of downscaled over 8-bit pixels held elsewhere (rows
  // `stride` bytes apart): RGBA, or grey counted as (g, g, g, 255), so a grey
  // picture is averaged on its one plane with the very pixels its RGBA form
  // would give. Null when the size is not allowed.
  static RasterPtr boxAveraged(const std::uint8_t* pixels, qsizetype stride, int width, int height, bool grey,
                               int maxSide);
  // The same to a size of its own, no larger than the source: a picture
  // decoded reduced, averaged to the size its full form would be averaged to.
  static RasterPtr boxAveragedTo(const std::uint8_t* pixels, qsizetype stride, int width, int height, bool grey,
                                 int targetWidth, int targetHeight);

  // An 8-bit grey image (rows `stride` bytes apart) sharpened in place as
  // sharpened() sharpens a grey raster.
  static void sharpenGrey(std::uint8_t* grey, qsizetype stride, int width, int height, double amount);
  // The table equalisation applies to R, G and B.
  std::array<std::uint8_t, 256> equalizationTable() const;
  static std::array<std::uint8_t, 256> equalizationTable(const std::array<qint64, 256>& histogram, qint64 pixels);

 protected:
  // A raster whose RGBA bytes rgbaOnDemand() makes when first asked for.
  struct OnDemand {};
  RgbaRaster(Key, OnDemand, int width, int height) : width_(width), height_(height), rgbaReady_(false) {}
  virtual std::vector<std::uint8_t> rgbaOnDemand() const { return {}; }

  RasterPtr self() const { return shared_from_this(); }
  // The blocks of the box average: for each output index, [begin, end) of the source.
  static std::vector<std::pair<int, int>> boxBlocks(int source, int target);

 private:
  void makeRgba() const;

  int width_;
  int height_;
  mutable std::vector<std::uint8_t> rgba_;
  mutable std::atomic<bool> rgbaReady_{true};
};

// Where the source pixel (x, y) of a width x height raster lands under the
// flips (in the source's own coordinates) and then the turn.
inline std::pair<int, int> transformedPosition(ImageRotation rotation, bool flipH, bool flipV, int width, int height,
                                               int x, int y) {
  const int x1 = flipH ? width - 1 - x : x;
  const int y1 = flipV ? height - 1 - y : y;
  switch (rotation) {
    case ImageRotation::r0: break;
    case ImageRotation::r90: return {height - 1 - y1, x1};
    case ImageRotation::r180: return {width - 1 - x1, height - 1 - y1};
    case ImageRotation::r270: return {y1, width - 1 - x1};
  }
  return {x1, y1};
}

// True when width x height is a size a raster may have (both >= 0, the
// product within kMaxRasterPixels), in 64-bit arithmetic.
bool rasterSizeAllowed(qint64 width, qint64 height);

}  // namespace qiv
