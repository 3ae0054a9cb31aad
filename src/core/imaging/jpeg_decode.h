#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <optional>
#include <vector>

namespace qiv {

// An 8-bit JPEG stream's pixels, rows end to end: one byte a pixel for grey,
// three (R, G, B) or, when asked, four (R, G, B, 255) for colour.
struct JpegPixels {
  int width = 0;  // as decoded
  int height = 0;
  int channels = 0;
  int streamWidth = 0;  // the stream's own size
  int streamHeight = 0;
  std::vector<std::uint8_t> pixels;
};

struct JpegDecodeOptions {
  // Whether three components are YCbCr when no Adobe marker says (its flag
  // always decides); unset: as the stream's markers and component names say,
  // as any picture reader takes them.
  std::optional<bool> ycbcr;
  // A stream at least twice this on its longer side is decoded at the
  // smallest of 1/2, 1/4 and 1/8 of its size whose longer side is still at
  // least this: the decoder's scaled inverse DCT costs a fraction of a full
  // decode, and a box average to this size loses nothing by it. 0: full size.
  int atLeast = 0;
  // With `atLeast`: nothing (and no decode) when the stream is too small to
  // be decoded reduced.
  bool reducedOnly = false;
  bool rgba = false;
};

// Nothing for a stream that is not 8-bit grey or three-component colour, too
// large for a raster, or damaged anywhere (a stream cut short, a bad code, a
// lost marker is no picture, never one padded with grey).
std::optional<JpegPixels> decodeJpeg(QByteArrayView stream, const JpegDecodeOptions& options = {});

}  // namespace qiv
