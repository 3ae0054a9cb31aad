#pragma once

#include "core/imaging/rgba_raster.h"

#include <optional>

namespace qiv {

// A 16-bit grey film. Its inherited RGBA bytes are the 8-bit display form of
// its samples under its own window, so anything that shows an RgbaRaster
// shows it unchanged; the viewer starts from that window and offers
// minValue..maxValue as the slider's range.
class Gray16Raster : public RgbaRaster {
 public:
  // Nothing unless values holds exactly width x height samples of an allowed size.
  // `range`, when the caller has counted the samples already, is their
  // smallest and largest value.
  static std::shared_ptr<const Gray16Raster> fromValues(int width, int height, std::vector<std::uint16_t> values,
                                                        int windowLow, int windowHigh,
                                                        std::optional<std::pair<int, int>> range = std::nullopt);

  // One grey byte per sample: values at or under low are 0, at or over high
  // 255, the rest scaled; with high <= low each sample's top byte.
  static std::vector<std::uint8_t> windowToGray(const std::vector<std::uint16_t>& values, int low, int high);
  // The grey level of every possible sample under the window, entry by entry
  // as windowToGray computes it, so that a whole film costs one look-up per sample.
  static std::vector<std::uint8_t> windowTable(int low, int high);

  Gray16Raster(Key key, int width, int height, std::vector<std::uint8_t> rgba, std::vector<std::uint16_t> values,
               int windowLow, int windowHigh, int minValue, int maxValue)
      : RgbaRaster(key, width, height, std::move(rgba)),
        values_(std::move(values)),
        windowLow_(windowLow),
        windowHigh_(windowHigh),
        minValue_(minValue),
        maxValue_(maxValue) {}

  // The display form made from the samples when first asked for: the viewer
  // paints a film's grey frames from its samples, so its first display never
  // spends time and memory on an RGBA copy it does not show.
  Gray16Raster(Key key, OnDemand onDemand, int width, int height, std::vector<std::uint16_t> values, int windowLow,
               int windowHigh, int minValue, int maxValue)
      : RgbaRaster(key, onDemand, width, height),
        values_(std::move(values)),
        windowLow_(windowLow),
        windowHigh_(windowHigh),
        minValue_(minValue),
        maxValue_(maxValue) {}

  const std::vector<std::uint16_t>& values() const { return values_; }
  int windowLow() const { return windowLow_; }
  int windowHigh() const { return windowHigh_; }
  int minValue() const { return minValue_; }
  int maxValue() const { return maxValue_; }

  // What fromValues(...)->downscaled(maxSide) gives, in one pass over the
  // samples and without the full-size display form: each block's average of
  // the window's grey levels and of the samples. The range, when not given,
  // is counted from the samples.
  static std::shared_ptr<const Gray16Raster> downscaledFromValues(
      int width, int height, const std::vector<std::uint16_t>& values, int windowLow, int windowHigh, int maxSide,
      std::optional<std::pair<int, int>> range = std::nullopt);
  // The same from samples held elsewhere (`height` rows of `width` samples,
  // rows `stride` samples apart, such as a decoded image's own lines), so a
  // smaller film is made without copying the full-size samples first. The
  // range is the caller's count; maxSide must be under the longer side.
  static std::shared_ptr<const Gray16Raster> downscaledFromSamples(const std::uint16_t* samples, qsizetype stride,
                                                                   int width, int height, int windowLow, int windowHigh,
                                                                   int maxSide, std::pair<int, int> range);

  // The receiver for its own window, else a plain 8-bit raster of that window.
  RasterPtr windowed(int low, int high) const;
  // Samples and display form averaged over the same blocks; the window and
  // the range stay the receiver's.
  RasterPtr downscaled(int maxSide) const override;

 protected:
  std::vector<std::uint8_t> rgbaOnDemand() const override;

 private:
  std::vector<std::uint16_t> values_;
  int windowLow_;
  int windowHigh_;
  int minValue_;
  int maxValue_;
};

}  // namespace qiv
