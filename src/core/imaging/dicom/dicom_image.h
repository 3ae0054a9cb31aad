#pragma once

#include "core/imaging/rgba_raster.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

class DicomDataset;

// Whether the decoder below shows a file's pictures: `damaged` for pixels cut
// short (a file that ends early, a JPEG stream that stops before its end).
enum class DicomPixelSupport { supported, unsupported, noImage, damaged };

struct DicomPixelVerdict {
  DicomPixelSupport support = DicomPixelSupport::noImage;
  // What the decoder cannot show, in words ("JPEG, 12-bit samples"), or why
  // the file is damaged; empty when supported.
  QString label;
};

// The one table of what decodeDicomImage decodes, read from the header and the
// first frame's own headers without decoding it: a `supported` file is one
// whose pixels the decoder takes (a JPEG may still fail inside its data).
DicomPixelVerdict dicomPixelVerdict(const DicomDataset& dataset) noexcept;

// One frame of a DICOM object's pixels, as stored: 16-bit grey (native or RLE
// monochrome allocated in 16 bits, made unsigned), 8-bit grey, or 8-bit RGB.
// Neither rescale nor the file's window is applied.
struct DicomImage {
  int width = 0;
  int height = 0;
  std::optional<std::vector<std::uint16_t>> gray16;
  std::optional<std::vector<std::uint8_t>> gray8;
  std::optional<std::vector<std::uint8_t>> rgb;
  // The frame's own size when its pixels were decoded reduced (0 when they
  // are the frame's size).
  int frameWidth = 0;
  int frameHeight = 0;

  // A lossless PNG of the pixels: 16-bit grey, 8-bit grey or 8-bit RGB,
  // written uncompressed (a compressed 16-bit film takes seconds to write).
  QByteArray toPng() const;
  // The raster the renderer shows: what decoding toPng() would give, made
  // without the PNG.
  RasterPtr toRaster() const;
  // The same box-averaged to `maxSide` on the frame's longer side (0: as
  // decoded): the size toRaster()->downscaled(maxSide) of the full frame has,
  // from pixels decoded reduced too.
  RasterPtr toRaster(int maxSide) const;
};

// Frame `frame` (0 the first) of the pixels; nothing for anything that gives
// no picture, a damaged file included; never throws. A JPEG frame at least
// twice `atLeast` on its longer side is decoded reduced, its longer side still
// at least `atLeast` (for a picture to be shown that small).
std::optional<DicomImage> decodeDicomImage(const DicomDataset& dataset, int frame = 0, int atLeast = 0) noexcept;
// The first frame's 16-bit grey samples where the file's bytes hold them,
// for a film whose stored words are its decoded samples as they stand
// (native little-endian, unsigned, MONOCHROME2, no high-bit shift) as long
// as no word has a bit above the stored ones: a thumbnail is averaged from
// them with no copy of the film. Nothing for any other film.
struct DicomGray16InPlace {
  const std::uint16_t* samples = nullptr;
  int width = 0;
  int height = 0;
  int mostValue = 65535;  // the largest sample its stored bits hold
};
std::optional<DicomGray16InPlace> dicomGray16InPlace(const DicomDataset& dataset) noexcept;
// Parse, decode and encode the first frame in one: nothing when any step fails.
std::optional<QByteArray> dicomToPng(const QByteArray& bytes) noexcept;

}  // namespace qiv
