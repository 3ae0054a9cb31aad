#pragma once

#include "core/imaging/rgba_raster.h"

#include <QByteArray>
#include <utility>

namespace qiv {

// Image bytes (PNG, JPEG, BMP, TIFF, GIF, WebP; the first frame) as a raster:
// a Gray16Raster with its automatic window for 16-bit grey pictures, an
// RgbaRaster for anything else; nothing for what cannot be decoded.
RasterPtr decodeRaster(const QByteArray& bytes);
// The same picture box-averaged to `maxSide` on its longer side (0: full
// size), with the pixels of decodeRaster(bytes)->downscaled(maxSide), but
// averaged from the decoded image itself: no full-size raster is made. A JPEG
// at least twice `maxSide` is decoded reduced first: the same size, nearly
// the same pixels.
RasterPtr decodeRaster(const QByteArray& bytes, int maxSide);

// A 16-bit grey picture with its automatic window, as decodeRaster makes it,
// box-averaged to `maxSide` on its longer side (0: full size) without making
// its full-size display form first.
RasterPtr gray16Picture(int width, int height, std::vector<std::uint16_t> values, int maxSide = 0);

// The same from samples held elsewhere (`height` rows of `width` samples,
// rows `stride` samples apart), counted and averaged where they lie, to a
// `maxSide` under the longer side; nothing when a sample is above
// `mostValue` (they are then not the picture's samples as they stand).
RasterPtr downscaledGray16Picture(const std::uint16_t* samples, qsizetype stride, int width, int height, int maxSide,
                                  int mostValue = 65535);

// The 0.1 % and 99.9 % points of the samples; (0, 65535) when they meet or
// there are no samples.
std::pair<int, int> gray16Window(const std::vector<std::uint16_t>& values);

// 8-bit RGBA PNG, written fast: these files are the app's own (a decoded
// film's copy, a picture for a PDF) and the library's default compression
// costs seconds on a large film.
QByteArray encodeRasterPng(const RgbaRaster& raster);
// JPEG at quality 92.
QByteArray encodeRasterJpeg(const RgbaRaster& raster);

}  // namespace qiv
