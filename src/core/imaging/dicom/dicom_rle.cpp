/*
 * Unpacks one frame's run-length segments into byte planes, one per segment, once the whole offset
 * table has been checked against the frame's size.
 */
#include "core/imaging/dicom/dicom_rle.h"

#include "core/imaging/rgba_raster.h"

#include <QtEndian>
#include <cstring>

namespace qiv {

std::optional<std::vector<std::vector<unsigned char>>> decodeRleSegments(QByteArrayView frame, qint64 pixelCount,
                                                                         int planes) {
  if (frame.size() < 64 || pixelCount <= 0 || pixelCount > kMaxRasterPixels) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(frame.data());
  const quint32 count = qFromLittleEndian<quint32>(data);
  if (count < 1 || count > 15) return std::nullopt;
  std::vector<qint64> starts(count);
  for (quint32 i = 0; i < count; ++i) starts[i] = qFromLittleEndian<quint32>(data + 4 + 4 * i);
  for (quint32 i = 0; i < count; ++i) {
    const qint64 end = i + 1 < count ? starts[i + 1] : frame.size();
    // Each segment ends where the next starts, so offsets may repeat but not go back; segments
    // beyond `planes` are checked too.
    if (starts[i] < 64 || starts[i] > frame.size() || end > frame.size() || end < starts[i]) return std::nullopt;
  }
  // A frame with fewer segments than `planes` gives fewer planes, not a failure.
  std::vector<std::vector<unsigned char>> unpacked(std::min<quint32>(count, quint32(std::max(planes, 0))));
  for (quint32 i = 0; i < unpacked.size(); ++i) {
    const qint64 end = i + 1 < count ? starts[i + 1] : frame.size();
    std::vector<unsigned char>& out = unpacked[i];
    // Zeros stay wherever a segment runs out before `pixelCount` bytes.
    out.assign(std::size_t(pixelCount), 0);
    qint64 at = starts[i];
    qint64 written = 0;
    while (at < end && written < pixelCount) {
      const int n = data[at++];
      if (n < 128) {
        // Literal run: n = 2 copies 3 bytes, cut to what the segment and plane still hold.
        const qint64 take = std::min<qint64>({qint64(n) + 1, end - at, pixelCount - written});
        std::memcpy(out.data() + written, data + at, std::size_t(take));
        written += take;
        at += qint64(n) + 1;
      } else if (n > 128) {
        if (at >= end) break;
        // Repeat run: n = 254 writes the next byte 3 times; 128 matches neither branch and is
        // skipped.
        const qint64 repeat = std::min<qint64>(257 - n, pixelCount - written);
        std::memset(out.data() + written, data[at++], std::size_t(repeat));
        written += repeat;
      }
    }
  }
  return unpacked;
}

}  // namespace qiv
