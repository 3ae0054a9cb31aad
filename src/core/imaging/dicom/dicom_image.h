#pragma once

#include "core/imaging/rgba_raster.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace qiv {

class DicomDataset;

// The first frame of a DICOM object's pixels, as stored: 16-bit grey (native
// or RLE monochrome allocated in 16 bits, made unsigned), 8-bit grey, or
// 8-bit RGB. Neither rescale nor the file's window is applied.
struct DicomImage {
  int width = 0;
  int height = 0;
  std::optional<std::vector<std::uint16_t>> gray16;
  std::optional<std::vector<std::uint8_t>> gray8;
  std::optional<std::vector<std::uint8_t>> rgb;

  // A lossless PNG of the pixels: 16-bit grey, 8-bit grey or 8-bit RGB,
  // written uncompressed (a compressed 16-bit film takes seconds to write).
  QByteArray toPng() const;
  // The raster the renderer shows: what decoding toPng() would give, made
  // without the PNG.
  RasterPtr toRaster() const;
};

// Nothing for anything that gives no picture; never throws.
std::optional<DicomImage> decodeDicomImage(const DicomDataset& dataset) noexcept;
// Parse, decode and encode in one: nothing when any step fails.
std::optional<QByteArray> dicomToPng(const QByteArray& bytes) noexcept;

}  // namespace qiv
