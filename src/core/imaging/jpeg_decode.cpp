/*
 * Decodes a JPEG stream in memory to 8-bit pixels with libjpeg, at full size or reduced.
 * decodeJpeg owns the result and decodeInto fills it; libjpeg's errors jump back into decodeInto,
 * while its warnings set a flag that the row loop checks. Damaged or incomplete data gives no
 * picture instead of a partial one.
 */
#include "core/imaging/jpeg_decode.h"

#include "core/imaging/rgba_raster.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

// libjpeg's header needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace qiv {

namespace {

// manager must stay the first member: the callbacks get a pointer to it and cast that back to
// JpegFailure.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool corrupt = false;
};

// libjpeg requires that error_exit does not return, so it jumps to the setjmp in decodeInto.
[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// A warning is damaged data; only the harmless ones are let pass.
void jpegMessage(j_common_ptr info, int level) {
  // Warnings have level -1; 0 and above are trace messages.
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR) return;
  reinterpret_cast<JpegFailure*>(info->err)->corrupt = true;
}

void jpegSilent(j_common_ptr) {}

// Into the caller's `out`: what libjpeg's jump leaves behind is then only its
// own state, which it destroys.
bool decodeInto(QByteArrayView stream, const JpegDecodeOptions& options, JpegPixels& out) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFailed;
  failure.manager.emit_message = jpegMessage;
  failure.manager.output_message = jpegSilent;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // The stream is not copied and must stay valid until the decoder is destroyed.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(stream.data()), static_cast<unsigned long>(stream.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.data_precision != 8 ||
      !rasterSizeAllowed(info.image_width, info.image_height) ||
      (info.num_components != 1 && info.num_components != 3)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (info.num_components == 3) {
    // The caller's choice replaces libjpeg's own guess, but an Adobe marker overrides it:
    // transform 0 means RGB even when ycbcr is true.
    if (options.ycbcr)
      info.jpeg_color_space =
          (info.saw_Adobe_marker ? info.Adobe_transform != 0 : *options.ycbcr) ? JCS_YCbCr : JCS_RGB;
    info.out_color_space = options.rgba ? JCS_EXT_RGBA : JCS_RGB;
  } else {
    // Grey stays at one channel even when rgba is asked for.
    info.out_color_space = JCS_GRAYSCALE;
  }
  info.dct_method = JDCT_ISLOW;
  if (const auto atLeast = JDIMENSION(std::max(options.atLeast, 0));
      atLeast > 0 && std::max(info.image_width, info.image_height) >= 2 * atLeast) {
    // 1/2 always keeps the longer side at least `atLeast`.
    for (const unsigned denominator : {8u, 4u, 2u}) {
      info.scale_num = 1;
      info.scale_denom = denominator;
      jpeg_calc_output_dimensions(&info);
      if (std::max(info.output_width, info.output_height) >= atLeast) break;
    }
  } else if (options.reducedOnly) {
    // No reduction applies, so the caller is refused before any pixels are decoded.
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  out.width = int(info.output_width);
  out.height = int(info.output_height);
  out.channels = info.output_components;
  out.streamWidth = int(info.image_width);
  out.streamHeight = int(info.image_height);
  const std::size_t stride = std::size_t(out.width) * std::size_t(out.channels);
  out.pixels.resize(stride * std::size_t(out.height));
  while (info.output_scanline < info.output_height && !failure.corrupt) {
    JSAMPROW row = out.pixels.data() + stride * info.output_scanline;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
  }
  const bool whole = info.output_scanline == info.output_height && !failure.corrupt;
  // Finishing before all rows are read is itself a libjpeg error. Finishing can also raise a
  // warning, so corrupt is tested again below.
  if (whole) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return whole && !failure.corrupt && out.width > 0 && out.height > 0;
}

}  // namespace

std::optional<JpegPixels> decodeJpeg(QByteArrayView stream, const JpegDecodeOptions& options) {
  if (stream.isEmpty()) return std::nullopt;
  JpegPixels out;
  if (!decodeInto(stream, options, out)) return std::nullopt;
  return out;
}

}  // namespace qiv
